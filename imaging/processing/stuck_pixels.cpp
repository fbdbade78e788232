/*
 * Repairs defective sensor pixels in 24-bit bitmaps, and finds them in a dark exposure. Entries of
 * the form "column,row" are parsed by ParseStuckPixelEntry, which reads the same format
 * FindDarkFramePixels writes. FixStuckPixels copies row neighbours over each listed position.
 * HotPixelKernel replaces pixels that are unlike their surrounding ring, reporting progress once
 * per row. Bitmaps that are not pf24bit are left alone by all of them.
 */
#include "imaging/processing/stuck_pixels.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

#include "imaging/model/pixel.h"
#include "platform/graphics/bitmap.h"
#include "platform/rtl/pascal_math.h"

namespace kv {

namespace {

// Strips spaces and tabs in front, and spaces, tabs and carriage returns behind.
std::string TrimBlanks(const std::string& S) {
  size_t a = 0, b = S.size();
  while (a < b && (S[a] == ' ' || S[a] == '\t')) ++a;
  while (b > a && (S[b - 1] == ' ' || S[b - 1] == '\t' || S[b - 1] == '\r')) --b;
  return S.substr(a, b - a);
}

// The leading decimal digits as a number, capped so that a long run cannot overflow.
int32_t LeadingNumber(const std::string& S) {
  int64_t v = 0;
  for (char c : S) {
    // A sign stops the scan at once, so "-3" reads as 0 and negative positions never arise.
    if (c < '0' || c > '9') break;
    v = std::min<int64_t>(v * 10 + (c - '0'), INT32_MAX);
  }
  return int32_t(v);
}


}  // namespace

bool ParseStuckPixelEntry(const std::string& Entry, int32_t& X, int32_t& Y) {
  // Splits at the first comma only: "1,2,3" reads as column 1, row 2.
  const size_t comma = Entry.find(',');
  if (comma == std::string::npos) return false;
  const std::string x = TrimBlanks(Entry.substr(0, comma)), y = TrimBlanks(Entry.substr(comma + 1));
  if (x.empty() || y.empty()) return false;
  X = LeadingNumber(x);
  Y = LeadingNumber(y);
  return true;
}

void FixStuckPixels(TBitmap& Bitmap, const std::vector<std::string>& Entries) {
  if (Bitmap.PixelFormat() != pf24bit) return;
  const int32_t w = Bitmap.Width(), h = Bitmap.Height();
  // Positions, not texts: " 5,7" and "5,7" are the same pixel.
  std::set<std::pair<int32_t, int32_t>> listed;
  std::vector<std::pair<int32_t, int32_t>> order;
  for (const std::string& e : Entries) {
    int32_t x = 0, y = 0;
    if (!ParseStuckPixelEntry(e, x, y)) continue;
    // The set drops repeated positions. The vector is then sorted by column, then row, so the
    // repair runs in a fixed order.
    if (listed.insert({x, y}).second) order.emplace_back(x, y);
  }
  std::sort(order.begin(), order.end());
  // A search distance of max(w, h) covers every column of the row.
  const int32_t reach = std::max(w, h);
  for (const auto& [x, y] : order) {
    if (x < 0 || x >= w || y < 0 || y >= h) continue;
    TBGRPixel* row = Row24(Bitmap, y);
    // The copied pixel is never itself listed, so the result does not depend on the order of
    // repair. Example: w = 5 with (2,0) and (3,0) listed: (2,0) finds column 3 listed and takes
    // column 1, and (3,0) takes column 4. With no usable neighbour, for example when w = 1, the
    // pixel is unchanged.
    for (int32_t d = 1; d <= reach; ++d) {
      const int64_t left = int64_t(x) - d, right = int64_t(x) + d;
      const bool leftOk = left > 0 && !listed.count({int32_t(left), y});  // column 0 never serves
      const bool rightOk = right < w && !listed.count({int32_t(right), y});
      if (rightOk) {
        row[x] = row[right];
        break;
      }
      if (leftOk) {
        row[x] = row[left];
        break;
      }
    }
  }
}

void HotPixelKernel(const TBitmap& Source, TBitmap& Target, int32_t Tolerance, TProgressRec& Progress, double Factor,
                    int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t R, int32_t K) {
  if (Source.PixelFormat() != pf24bit || Target.PixelFormat() != pf24bit) return;
  X1 = std::max(X1, 0);
  Y1 = std::max(Y1, 0);
  X2 = std::min({X2, Source.Width(), Target.Width()});
  Y2 = std::min({Y2, Source.Height(), Target.Height()});
  if (X1 >= X2 || Y1 >= Y2) return;
  R = std::max(R, 0);
  TBitmap copy;
  const TBitmap* src = &Source;
  // Reading from a copy when Source is Target keeps earlier writes from changing later decisions.
  if (&Source == &Target) {
    copy.Assign(&Source);
    src = &copy;
  }
  for (int32_t l = Y1; l < Y2; ++l) {
    TBGRPixel* out = Row24(Target, l);
    const TBGRPixel* centreRow = Row24(*src, l);
    // The window is clipped to the area, so pixels near its edge see a shorter ring and count
    // fewer similar pixels.
    const int32_t top = std::max(l - R, Y1), bottom = std::min(l + R, Y2 - 1);
    for (int32_t t = X1; t < X2; ++t) {
      const TBGRPixel c = centreRow[t];
      const int32_t left = std::max(t - R, X1), right = std::min(t + R, X2 - 1);
      int32_t similar = 0;
      bool haveOther = false;
      TBGRPixel other = c;
      // A Tolerance of 0 or less makes no pixel similar.
      const auto visit = [&](const TBGRPixel p) {
        if (std::abs(int32_t(p.r) - c.r) < Tolerance && std::abs(int32_t(p.g) - c.g) < Tolerance &&
            std::abs(int32_t(p.b) - c.b) < Tolerance) {
          ++similar;
        } else {
          other = p;
          haveOther = true;
        }
      };
      // Only the ring of the square at distance R counts: its top and bottom
      // rows whole, and of the rows between only the two side columns, in
      // the same order as a scan of the square (the last differing pixel wins).
      for (int32_t y = top; y <= bottom; ++y) {
        const TBGRPixel* row = Row24(*src, y);
        // With R = 0 this visits the centre pixel itself. With R > 0 the centre is never visited.
        if (y == l - R || y == l + R) {
          for (int32_t x = left; x <= right; ++x) visit(row[x]);
          continue;
        }
        if (t - R >= left) visit(row[t - R]);
        if (R > 0 && t + R <= right) visit(row[t + R]);
      }
      // Only replaced pixels are written. When Target is not Source, the other pixels keep
      // Target's own content.
      if (similar <= K) out[t] = haveOther ? other : c;
    }
    // Example: with a 100-row area and Factor 1.0, the reports run from 1 to 100.
    if (Progress.OnProgress) Progress.OnProgress(Progress.Sender, Trunc32((l - Y1 + 1) * Factor));
  }
}

std::vector<std::string> FindDarkFramePixels(const TBitmap& Bitmap, int32_t Tolerance, int32_t MaxPixels,
                                             bool& TooMany) {
  TooMany = false;
  std::vector<std::string> found;
  if (Bitmap.PixelFormat() != pf24bit) return found;
  for (int32_t y = 0; y < Bitmap.Height(); ++y) {
    const TBGRPixel* row = Row24(Bitmap, y);
    for (int32_t x = 0; x < Bitmap.Width(); ++x) {
      const TBGRPixel p = row[x];
      if (p.r <= Tolerance && p.g <= Tolerance && p.b <= Tolerance) continue;
      found.push_back(std::to_string(x) + "," + std::to_string(y));
      // TooMany is set as soon as MaxPixels positions are found, even when that was the last
      // bright pixel. A MaxPixels of 0 or less stops after the first position.
      if (int32_t(found.size()) >= MaxPixels) {
        TooMany = true;
        return found;
      }
    }
  }
  return found;
}

}  // namespace kv
