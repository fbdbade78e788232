/*
 * Finds and undoes the tilt of scanned pictures, crops the plain border around them, and splits a
 * scan that holds several pictures into separate rectangles, all on 24-bit bitmaps. Every entry
 * point first clamps the scan area to the bitmap. Pixels are then tested against a border colour
 * within a tolerance, and a spot counts as content only after RunLength differing pixels in a row.
 * FindStraightenAngle walks inward from all four sides to collect edge points, keeps the longest
 * straight piece and turns its least-squares line into an angle, which StraightenImage undoes by
 * rotation. FindCutRect and the splitter instead test whole rows or columns with IsEdgeLine, each
 * against its neighbour, and CutBorder copies the found rectangle into a new bitmap.
 */
#include "imaging/processing/scan_straighten.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "imaging/processing/rotate.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/color.h"
#include "platform/rtl/pascal_math.h"

namespace kv {

namespace {


// Whether a pixel differs from the border colour by more than T in some
// channel, by table: one look-up per channel instead of arithmetic.
struct TBorderTest {
  // Each table holds 1 where a value lies more than T from that channel of the border; e.g. border
  // red 200 and T 10 mark red values 0..189 and 211..255.
  TBorderTest(const TBGRPixel& Border, int32_t T) {
    for (int32_t v = 0; v < 256; ++v) {
      R[v] = std::abs(v - Border.r) > T;
      G[v] = std::abs(v - Border.g) > T;
      B[v] = std::abs(v - Border.b) > T;
    }
  }
  bool operator()(const TBGRPixel& P) const { return (R[P.r] | G[P.g] | B[P.b]) != 0; }
  uint8_t R[256], G[256], B[256];
};

// The area limited to the bitmap.
TScanSetup Clamped(const TBitmap& B, TScanSetup S) {
  // Right and bottom limits are exclusive, so they clamp to the width and height themselves; a
  // RunLength below 1 becomes 1, so one differing pixel is enough.
  S.X1 = std::max(S.X1, 0);
  S.Y1 = std::max(S.Y1, 0);
  S.X2 = std::min(S.X2, B.Width());
  S.Y2 = std::min(S.Y2, B.Height());
  S.RunLength = std::max(S.RunLength, 1);
  return S;
}


// One entry per row or column of a scan; Valid false where none was found.
struct TEdgePoint {
  double X = 0, Y = 0;
  bool Valid = false;
};

// Running sums over the valid points of a piece, from which FindStraightenAngle takes the
// least-squares line.
struct TFitSums {
  double N = 0, Sx = 0, Sy = 0, Sxx = 0, Syy = 0, Sxy = 0;
};

// Best piece over every list passed to FindStraightEdge; Length is the chord length that pieces
// are compared by.
struct TBestPiece {
  bool Found = false;
  double Length = 0;
  TFitSums Sums;
};

// Splits the list at the point farthest from the chord until every piece is
// straight within 5 pixels; keeps the longest dense piece over all lists.
void FindStraightEdge(const std::vector<TEdgePoint>& P, TBestPiece& Best) {
  // Pending index ranges, worked as a stack; a split point belongs to both halves.
  std::vector<std::pair<int32_t, int32_t>> todo{{0, int32_t(P.size()) - 1}};
  while (!todo.empty()) {
    auto [first, last] = todo.back();
    todo.pop_back();
    while (first <= last && !P[size_t(first)].Valid) ++first;
    while (last >= first && !P[size_t(last)].Valid) --last;
    // Ends are trimmed to valid points first; spans of fewer than five indices are dropped.
    if (last - first < 4) continue;
    const TEdgePoint& a = P[size_t(first)];
    const TEdgePoint& b = P[size_t(last)];
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    const double L = std::sqrt(dx * dx + dy * dy);
    if (L <= 0) continue;
    TFitSums s;
    double worst = 0;
    int32_t worstAt = -1;
    for (int32_t i = first; i <= last; ++i) {
      const TEdgePoint& p = P[size_t(i)];
      if (!p.Valid) continue;
      s.N += 1;
      s.Sx += p.X;
      s.Sy += p.Y;
      s.Sxx += p.X * p.X;
      s.Syy += p.Y * p.Y;
      s.Sxy += p.X * p.Y;
      if (i == first || i == last) continue;
      // Perpendicular distance from the chord a-b: the cross product of (p - a) and the chord,
      // divided by the chord's length.
      const double d = std::fabs((p.Y - a.Y) * dx - (p.X - a.X) * dy) / L;
      if (d > worst) {
        worst = d;
        worstAt = i;
      }
    }
    if (worstAt < 0) continue;
    if (worst > 5) {
      todo.emplace_back(first, worstAt);
      todo.emplace_back(worstAt, last);
      continue;
    }
    // Density check: the index span must be at least half the chord length, i.e. one row or column
    // per two pixels of edge; e.g. 100 entries over a 150-pixel chord pass, over a 250-pixel chord
    // they do not.
    if ((last - first) / L >= 0.5 && L > Best.Length) {
      Best.Found = true;
      Best.Length = L;
      Best.Sums = s;
    }
  }
}

// The first position from Start in steps of Step (Count positions at most)
// whose RunLength following pixels (Pixel(position + Step * k), k = 1..n)
// all differ from the border; -1 when there is none.
template <typename F>
int32_t WalkToContent(int32_t Start, int32_t Step, int32_t Positions, int32_t Limit, int32_t N, F Differs) {
  // Start itself is never tested. With Start 10, Step 1 and N 3, differing pixels from 12 on
  // complete the run at k 4, giving steps 1 and position 11, the last one before the run.
  int32_t run = 0;
  for (int32_t k = 1; k <= Limit; ++k) {
    run = Differs(Start + Step * k) ? run + 1 : 0;
    if (run >= N) {
      const int32_t steps = k - N;  // the position whose next N pixels differ
      return steps < Positions ? Start + Step * steps : -1;
    }
  }
  return -1;
}

}  // namespace

int32_t CmToPixels(double Cm, double Scale, double Dpi, double ScreenPpi) {
  // A resolution within 1e-6 of zero counts as unknown and the screen resolution is used; e.g. 1
  // cm at 254 dpi and scale 1 gives 100 pixels.
  const double dpi = std::fabs(Dpi) < 1e-6 ? ScreenPpi : Dpi;
  return Round32(Cm / 2.54 * dpi * Scale);
}

bool IsEdgeLine(const TBGRPixel* Line, const TBGRPixel* Previous, int32_t Count, int32_t Tolerance,
                int32_t RunLength, TBGRPixel Border) {
  // A pixel is content when, in some channel, its distance from the border plus its distance from
  // the same pixel of Previous exceeds Tolerance. The second term is left out where the previous
  // pixel is exactly the border colour, and it is zero when Line is passed as its own Previous.
  // The line counts as soon as n content pixels follow each other.
  const int32_t n = std::max(RunLength, 1);
  if (Count < n) return false;
  int32_t run = 0;
  for (int32_t i = 0; i < Count; ++i) {
    const TBGRPixel p = Line[i];
    const TBGRPixel q = Previous[i];
    const bool prevIsBorder = q == Border;
    auto channel = [&](uint8_t v, uint8_t border, uint8_t prev) {
      const int32_t d = std::abs(int32_t(v) - border) + (prevIsBorder ? 0 : std::abs(int32_t(v) - prev));
      return d > Tolerance;
    };
    const bool content = channel(p.r, Border.r, q.r) || channel(p.g, Border.g, q.g) || channel(p.b, Border.b, q.b);
    run = content ? run + 1 : 0;
    if (run >= n) return true;
  }
  return false;
}

std::optional<double> FindStraightenAngle(const TBitmap& Bitmap, const TScanSetup& Setup, TProgressRec& Progress) {
  if (Bitmap.PixelFormat() != pf24bit) return std::nullopt;
  const TScanSetup s = Clamped(Bitmap, Setup);
  if (s.X1 >= s.X2 || s.Y1 >= s.Y2) return std::nullopt;
  const int32_t n = s.RunLength, T = s.Tolerance;
  const TBorderTest differsFromBorder(s.Border, T);
  const int32_t rows = s.Y2 - s.Y1, cols = s.X2 - s.X1;

  // One slot per row for the side walks and one per column for the top and bottom walks, indexed
  // from the area's corner.
  std::vector<TEdgePoint> left(static_cast<size_t>(rows)), right(static_cast<size_t>(rows)), top(static_cast<size_t>(cols)), bottom(static_cast<size_t>(cols));
  // Left edge: positions x1 .. max(x1, x2 - n - 2); right edge: x2 - 1 down to min(x1 + n + 2, x2).
  const int32_t leftStop = std::max(s.X1, s.X2 - n - 2);
  const int32_t rightStop = std::min(s.X1 + n + 2, s.X2);
  for (int32_t y = s.Y1; y < s.Y2; ++y) {
    const TBGRPixel* row = Row24(Bitmap, y);
    auto differs = [&](int32_t x) { return differsFromBorder(row[x]); };
    // Limit lets the run be read up to the far side, while Positions keeps the reported point more
    // than n + 2 pixels short of it.
    const int32_t l = WalkToContent(s.X1, 1, leftStop - s.X1, s.X2 - 1 - s.X1, n, differs);
    if (l >= 0) left[size_t(y - s.Y1)] = {double(l), double(y), true};
    const int32_t r = WalkToContent(s.X2 - 1, -1, s.X2 - 1 - rightStop, s.X2 - 1 - s.X1, n, differs);
    if (r >= 0) right[size_t(y - s.Y1)] = {double(r), double(y), true};
  }
  Progress.Report(25);
  Progress.Report(50);
  // Top and bottom edges walk every column, all columns at once a row at a
  // time: the same walks as for the rows, but reading the picture in the
  // order it lies in memory.
  const int32_t topStop = std::max(s.Y1, s.Y2 - n - 2);
  const int32_t bottomStop = std::min(s.Y1 + n + 2, s.Y2);
  auto walkColumns = [&](int32_t Start, int32_t Step, int32_t Positions, std::vector<TEdgePoint>& Into) {
    const int32_t limit = s.Y2 - 1 - s.Y1;
    // Each column keeps its own run. A column leaves the active list once its run reaches n,
    // whether or not its point lies within Positions, so later rows only test the columns still
    // searching; survivors are packed in place through kept.
    std::vector<int32_t> run(static_cast<size_t>(cols), 0);
    std::vector<int32_t> active(static_cast<size_t>(cols));
    for (int32_t i = 0; i < cols; ++i) active[size_t(i)] = i;
    for (int32_t k = 1; k <= limit && !active.empty(); ++k) {
      const TBGRPixel* row = Row24(Bitmap, Start + Step * k) + s.X1;
      size_t kept = 0;
      for (const int32_t i : active) {
        int32_t& r = run[size_t(i)];
        r = differsFromBorder(row[i]) ? r + 1 : 0;
        if (r < n) {
          active[kept++] = i;
          continue;
        }
        const int32_t steps = k - n;  // the position whose next n pixels differ
        if (steps < Positions) Into[size_t(i)] = {double(s.X1 + i), double(Start + Step * steps), true};
      }
      active.resize(kept);
    }
  };
  walkColumns(s.Y1, 1, topStop - s.Y1, top);
  Progress.Report(75);
  walkColumns(s.Y2 - 1, -1, s.Y2 - 1 - bottomStop, bottom);
  Progress.Report(100);

  TBestPiece best;
  // The longest straight, dense piece from any of the four sides wins.
  for (const auto* list : {&left, &right, &top, &bottom}) FindStraightEdge(*list, best);
  if (!best.Found) return std::nullopt;
  const TFitSums& f = best.Sums;
  const double mx = f.Sx / f.N, my = f.Sy / f.N;
  // Variances and covariance come from the sums; the axis with the larger spread is taken as the
  // edge's direction.
  const double vx = f.Sxx / f.N - mx * mx, vy = f.Syy / f.N - my * my;
  const double cov = f.Sxy / f.N - mx * my;
  // A near-vertical edge gives about cov/vy, its dx per dy. A near-horizontal one gives about ±90°
  // and is folded back below: an edge dropping 1 pixel per 100 to the right has cov/vx 0.01, so
  // atan2 is about π/2 − 0.01, folded to −0.01 rad, about −0.57°.
  double angle = vx <= vy ? std::atan2(cov, vy) : std::atan2(vx, cov);
  const double quarter = M_PI / 4;
  // Folding by a quarter turn keeps the result within −45° to 45°.
  if (angle > quarter) angle -= M_PI / 2;
  if (angle < -quarter) angle += M_PI / 2;
  return angle * 180 / M_PI;
}

bool StraightenImage(TBitmap& Bitmap, const TScanSetup& Setup, TProgressRec& Progress) {
  const std::optional<double> angle = FindStraightenAngle(Bitmap, Setup, Progress);
  // No angle, or an angle of exactly zero, leaves the bitmap untouched and returns false.
  if (!angle || *angle == 0) return false;
  // TColor holds red in the low byte, then green, then blue.
  const TColor border = TColor(Setup.Border.r | Setup.Border.g << 8 | Setup.Border.b << 16);
  // The fit's angle is measured with rows going down; the rotation counts
  // counter-clockwise on the screen, hence the sign.
  RotateBitmap(Bitmap, -*angle, true, border, Progress.Sender, Progress.OnProgress);
  return true;
}

std::optional<TRect> FindCutRect(const TBitmap& Bitmap, const TScanSetup& Setup, int32_t Margin,
                                 TProgressRec& Progress) {
  if (Bitmap.PixelFormat() != pf24bit) return std::nullopt;
  const TScanSetup s = Clamped(Bitmap, Setup);
  if (s.X1 >= s.X2 || s.Y1 >= s.Y2) return std::nullopt;
  const int32_t w = s.X2 - s.X1, h = s.Y2 - s.Y1;
  // Each row is compared with its neighbour on the side the scan starts from; the first row
  // scanned is compared with itself, so only the border term counts there.
  auto rowEdge = [&](int32_t y, int32_t prev) {
    return IsEdgeLine(Row24(Bitmap, y) + s.X1, Row24(Bitmap, prev) + s.X1, w, s.Tolerance, s.RunLength, s.Border);
  };
  // Columns are copied into buffers so that IsEdgeLine can read them as contiguous lines; both
  // buffers are reused for every column.
  std::vector<TBGRPixel> col(static_cast<size_t>(h)), prevCol(static_cast<size_t>(h));
  auto column = [&](int32_t x, std::vector<TBGRPixel>& into) {
    for (int32_t y = s.Y1; y < s.Y2; ++y) into[size_t(y - s.Y1)] = Row24(Bitmap, y)[x];
  };
  auto colEdge = [&](int32_t x, int32_t prev) {
    column(x, col);
    column(prev, prevCol);
    return IsEdgeLine(col.data(), prevCol.data(), h, s.Tolerance, s.RunLength, s.Border);
  };
  // A side with no edge line keeps the clamped area's limit.
  int32_t t = s.Y1, b = s.Y2, l = s.X1, r = s.X2;
  for (int32_t y = s.Y1; y < s.Y2; ++y)
    if (rowEdge(y, y == s.Y1 ? y : y - 1)) {
      t = y;
      break;
    }
  Progress.Report(25);
  // The last edge line belongs to the picture: the bottom and right limits
  // are exclusive, so they lie one past it.
  for (int32_t y = s.Y2 - 1; y >= s.Y1; --y)
    if (rowEdge(y, y == s.Y2 - 1 ? y : y + 1)) {
      b = y + 1;
      break;
    }
  Progress.Report(50);
  for (int32_t x = s.X1; x < s.X2; ++x)
    if (colEdge(x, x == s.X1 ? x : x - 1)) {
      l = x;
      break;
    }
  Progress.Report(75);
  for (int32_t x = s.X2 - 1; x >= s.X1; --x)
    if (colEdge(x, x == s.X2 - 1 ? x : x + 1)) {
      r = x + 1;
      break;
    }
  // Margin moves a side only when room is left; e.g. l 10, r 100 and Margin 5 give 15 and 95. The
  // right test already uses the moved left.
  if (l + Margin < r) l += Margin;
  if (l < r - Margin) r -= Margin;
  if (t + Margin < b) t += Margin;
  if (t < b - Margin) b -= Margin;
  // No result when fewer than two pixels remain in a direction, or when the rectangle is the whole
  // bitmap and cutting would change nothing.
  if (!(l + 1 < r && t + 1 < b)) return std::nullopt;
  if (l == 0 && t == 0 && r == Bitmap.Width() && b == Bitmap.Height()) return std::nullopt;
  return TRect{l, t, r, b};
}

bool CutBorder(TBitmap& Bitmap, const TScanSetup& Setup, int32_t Margin, TProgressRec& Progress) {
  const std::optional<TRect> r = FindCutRect(Bitmap, Setup, Margin, Progress);
  if (!r) return false;
  TBitmap cut(r->Width(), r->Height(), pf24bit);
  // Three bytes per 24-bit pixel; the copy goes row by row, and the new bitmap is then handed to
  // Bitmap through TakeOver.
  const size_t bytes = size_t(r->Width()) * 3;
  for (int32_t y = r->Top; y < r->Bottom; ++y)
    std::copy_n(reinterpret_cast<const uint8_t*>(Row24(Bitmap, y) + r->Left), bytes,
                static_cast<uint8_t*>(cut.ScanLine(y - r->Top)));
  Bitmap.TakeOver(cut);
  return true;
}

namespace {

// Cuts an area recursively at wide blank bands between content, switching direction after each
// cut, and collects the areas it cannot divide.
class TSplitter {
 public:
  TSplitter(const TBitmap& B, const TScanSetup& S, int32_t MinSize) : FB(B), FS(S), FMin(MinSize) {}

  // Rows (Columns false) or columns first; Turn allows the other direction once.
  void Split(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, bool Turn, bool Columns) {
    // A successful cut recurses inside SplitRows or SplitColumns. If the chosen direction finds no
    // gap and Turn is set, the other direction is tried once with Turn cleared; only an area
    // neither direction can divide becomes a piece.
    if (X1 >= X2 || Y1 >= Y2) return;
    if (Columns ? SplitColumns(X1, Y1, X2, Y2) : SplitRows(X1, Y1, X2, Y2)) return;
    if (Turn) {
      Split(X1, Y1, X2, Y2, false, !Columns);
      return;
    }
    Pieces.push_back(TRect{X1, Y1, X2, Y2});
  }
  // Leaf rectangles in the order of recursion: top or left halves before bottom or right ones.
  std::vector<TRect> Pieces;

 private:
  bool SplitRows(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    // state 0 looks for the first content line, 1 is inside a block, 2 inside a gap. A gap is
    // opened only when the block so far and the rest after it both exceed FMin; otherwise the
    // blank line is taken as part of the block. E.g. FMin 50, area 0..500, content from 10, blank
    // 200..239: at 200 both 190 and 299 exceed 50, and content at 240 cuts at 220.
    int32_t state = 0, block = 0, gap = 0;
    for (int32_t y = Y1; y < Y2; ++y) {
      const bool edge = IsEdgeLine(Row24(FB, y) + X1, Row24(FB, y == Y1 ? y : y - 1) + X1, X2 - X1, FS.Tolerance,
                                   FS.RunLength, FS.Border);
      if (state == 0 && edge) {
        state = 1;
        block = y;
      } else if (state == 1 && !edge) {
        if (y - block > FMin && (Y2 - 1) - y > FMin) {
          state = 2;
          gap = y;
        }
      } else if (state == 2 && edge) {
        const int32_t cut = (gap + y) / 2;
        // Both halves try columns next, so the direction alternates down the recursion.
        Split(X1, Y1, X2, cut, true, true);
        Split(X1, cut, X2, Y2, true, true);
        return true;
      }
    }
    return false;
  }
  bool SplitColumns(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    // Same states as SplitRows; each column and its left neighbour are gathered into buffers
    // first.
    const int32_t h = Y2 - Y1;
    std::vector<TBGRPixel> col(static_cast<size_t>(h)), prev(static_cast<size_t>(h));
    int32_t state = 0, block = 0, gap = 0;
    for (int32_t x = X1; x < X2; ++x) {
      const int32_t px = x == X1 ? x : x - 1;
      for (int32_t y = Y1; y < Y2; ++y) {
        col[size_t(y - Y1)] = Row24(FB, y)[x];
        prev[size_t(y - Y1)] = Row24(FB, y)[px];
      }
      const bool edge = IsEdgeLine(col.data(), prev.data(), h, FS.Tolerance, FS.RunLength, FS.Border);
      if (state == 0 && edge) {
        state = 1;
        block = x;
      } else if (state == 1 && !edge) {
        if (x - block > FMin && (X2 - x - 1) > FMin) {
          state = 2;
          gap = x;
        }
      } else if (state == 2 && edge) {
        const int32_t cut = (gap + x) / 2;
        Split(X1, Y1, cut, Y2, true, false);
        Split(cut, Y1, X2, Y2, true, false);
        return true;
      }
    }
    return false;
  }

  // Held by reference, so the bitmap and setup must outlive the splitter.
  const TBitmap& FB;
  const TScanSetup& FS;
  int32_t FMin;
};

}  // namespace

std::vector<TRect> SeparateScannedImages(const TBitmap& Bitmap, const TScanSetup& Setup, int32_t MinSize) {
  // A bitmap that is not 24-bit gives no pieces; so does an empty clamped area, since Split
  // returns at once.
  if (Bitmap.PixelFormat() != pf24bit) return {};
  const TScanSetup s = Clamped(Bitmap, Setup);
  TSplitter splitter(Bitmap, s, MinSize);
  // Rows are tried first, with one turn to columns allowed.
  splitter.Split(s.X1, s.Y1, s.X2, s.Y2, true, false);
  return std::move(splitter.Pieces);
}

}  // namespace kv
