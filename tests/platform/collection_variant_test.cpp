/*
 * Tests three runtime pieces through their public calls: a collection that makes items through a
 * factory, batches update notices, reorders, frees and copies items; a variant whose text
 * conversions ignore the decimal separator; and moving a window rectangle onto the nearest monitor
 * from a list set for the test.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/rtl/collection.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/variant.h"
#include "platform/ui/monitors.h"

namespace kv {
namespace {

class TItem : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;
  int32_t Value = 0;
  // Only another TItem supplies Value; any other source goes to the base Assign. The collection
  // copy below expects Value 7 to come across.
  void Assign(const TPersistent* Source) override {
    if (auto* s = dynamic_cast<const TItem*>(Source)) Value = s->Value;
    else TCollectionItem::Assign(Source);
  }
};


TEST(Collection, ItemsMoveAreFreedAndNotifyOncePerUpdate) {
  TCollection c("TItem", [](TCollection* C) { return new TItem(C); });
  int updates = 0;
  c.OnUpdate = [&](TCollection*, TCollectionItem*) { ++updates; };
  c.BeginUpdate();
  auto* a = static_cast<TItem*>(c.Add());
  auto* b = static_cast<TItem*>(c.Add());
  // Two Adds between one BeginUpdate and EndUpdate produce a single OnUpdate call.
  c.EndUpdate();
  EXPECT_EQ(updates, 1);
  // An index below zero is clamped to 0, so b moves to the front and a shifts to index 1.
  b->SetIndex(-5);  // clamped
  EXPECT_EQ(c.Items(0), b);
  EXPECT_EQ(a->Index(), 1);
  delete a;  // an item freed on its own leaves the list
  EXPECT_EQ(c.Count(), 1);
  EXPECT_THROW(c.Items(3), EListError);
  b->Value = 7;
  TCollection copy("TItem", [](TCollection* C) { return new TItem(C); });
  copy.Assign(&c);
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(static_cast<TItem*>(copy.Items(0))->Value, 7);
  c.Clear();
  EXPECT_EQ(c.Count(), 0);
}

TEST(Variant, TextFormIsLocaleFree) {
  // DecimalSeparator is a global, so the old value is kept and put back for later tests.
  const char old = DecimalSeparator;
  DecimalSeparator = ',';
  EXPECT_EQ(TVariant(0.5).AsString(), "0.5");
  EXPECT_EQ(TVariant("2.25").AsFloat(), 2.25);
  DecimalSeparator = old;
  EXPECT_EQ(TVariant(int32_t(-3)).AsString(), "-3");
  EXPECT_EQ(TVariant(true).AsString(), "True");
  EXPECT_TRUE(TVariant("true").AsBoolean());
  EXPECT_TRUE(TVariant().IsEmpty());
  EXPECT_EQ(TVariant().AsString(), "");
  EXPECT_EQ(TVariant(" 12 ").AsInteger(), 12);
  EXPECT_THROW(TVariant("x").AsInteger(), EConvertError);
}

TEST(Monitors, APlacementOffEveryScreenComesBackOntoTheNearest) {
  SetMonitorRectsForTesting({Rect(0, 0, 800, 600), Rect(800, 0, 1600, 600)});
  EXPECT_EQ(BringOntoMonitor(Rect(10, 10, 110, 60)), Rect(10, 10, 110, 60));
  EXPECT_EQ(BringOntoMonitor(Rect(750, 10, 850, 60)), Rect(750, 10, 850, 60));  // partly on: the user reaches it
  EXPECT_EQ(BringOntoMonitor(Rect(-900, 100, -800, 150)), Rect(0, 100, 100, 150));
  // Below and right of everything, so it is pushed into the right monitor's bottom-right corner:
  // 1600-100=1500 and 600-50=550.
  EXPECT_EQ(BringOntoMonitor(Rect(2000, 900, 2100, 950)), Rect(1500, 550, 1600, 600));
  EXPECT_EQ(BringOntoMonitor(Rect(-5000, 0, -3000, 1000)), Rect(0, 0, 800, 600));  // larger than the screen
  // A settings file may hold any numbers: no more than the desktop, no overflow.
  EXPECT_EQ(BringOntoMonitor(Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX)), Rect(0, 0, 800, 600));
  // The width from -10 to INT32_MAX is cut to the desktop's 1600, giving -10+1600=1590; the left
  // edge is partly on screen, so it stays.
  EXPECT_EQ(BringOntoMonitor(Rect(-10, 0, INT32_MAX, 300)), Rect(-10, 0, 1590, 300));
  EXPECT_EQ(BringOntoMonitor(Rect(INT32_MAX - 5, 0, INT32_MAX, 100)), Rect(1595, 0, 1600, 100));
  SetMonitorRectsForTesting({});
}

}  // namespace
}  // namespace kv
