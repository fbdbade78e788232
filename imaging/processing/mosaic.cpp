/*
 * Builds photo mosaics, where each cell or tile is described by an N x N grid of average colours.
 * PlaceMosaicTiles walks the cells row by row: MosaicCellRect gives each cell's source rectangle
 * and ScoreGrid with AverageColor gives its grid. The winning tile has the smallest GridDistance
 * plus a fixed penalty when it already stands in a window above and beside the cell. Each choice
 * is stored before the next cell, and the window reads those stored choices. The other functions
 * prepare a tile: a colour shift toward the cell, a black frame, a nearest-pixel stretch and a fit
 * that keeps proportions.
 */
#include "imaging/processing/mosaic.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "platform/rtl/pascal_math.h"

namespace kv {

namespace {
}  // namespace

TBGRPixel AverageColor(const TBitmap& Bitmap, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  if (Bitmap.PixelFormat() != pf24bit || Bitmap.Empty()) return {};
  // Left and Top are clamped to a pixel, Right and Bottom to the edge, because they are exclusive.
  const int32_t l = std::clamp(Left, 0, Bitmap.Width() - 1), t = std::clamp(Top, 0, Bitmap.Height() - 1);
  const int32_t r = std::clamp(Right, 0, Bitmap.Width()), b = std::clamp(Bottom, 0, Bitmap.Height());
  // This is also reached when the rectangle lies wholly outside the picture; the clamped corner
  // pixel is returned.
  if (r <= l || b <= t) return Row24(Bitmap, t)[l];
  uint64_t sr = 0, sg = 0, sb = 0;
  for (int32_t y = t; y < b; ++y) {
    const TBGRPixel* p = Row24(Bitmap, y);
    for (int32_t x = l; x < r; ++x) {
      // The 64-bit sums cannot overflow for any bitmap size.
      sr += p[x].r;
      sg += p[x].g;
      sb += p[x].b;
    }
  }
  const uint64_t n = uint64_t(r - l) * uint64_t(b - t);
  // Each mean is truncated; n cannot be zero here.
  return {uint8_t(sb / n), uint8_t(sg / n), uint8_t(sr / n)};
}

TScoreGrid ScoreGrid(const TBitmap& Bitmap, int32_t N, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  N = std::max(N, 1);
  TScoreGrid g(size_t(N) * size_t(N));
  // Cell sizes are integers: a 64-pixel span with N 3 gives w 21 and covers 63 pixels, leaving the
  // last one out. A span narrower than N gives w 0, so each grid cell becomes a single pixel.
  const int32_t w = (Right - Left) / N, h = (Bottom - Top) / N;
  for (int32_t i = 0; i < N; ++i)
    for (int32_t j = 0; j < N; ++j) {
      const int32_t x = Left + i * w, y = Top + j * h;
      g[size_t(i) * size_t(N) + size_t(j)] = AverageColor(Bitmap, x, y, x + w, y + h);
    }
  return g;
}

int32_t GridDistance(const TScoreGrid& A, const TScoreGrid& B, int32_t N) {
  N = std::max(N, 1);
  int64_t sum = 0;
  const size_t count = std::min({A.size(), B.size(), size_t(N) * size_t(N)});
  for (size_t k = 0; k < count; ++k) {
    const int32_t dr = A[k].r - B[k].r, dg = A[k].g - B[k].g, db = A[k].b - B[k].b;
    // Each term is at most round(sqrt(3 * 255^2)) = 442, so the result lies in 0 .. 442.
    sum += Round32(std::sqrt(double(dr * dr + dg * dg + db * db)));
  }
  // This divides by N * N even when the grids hold fewer cells.
  return int32_t(sum / (int64_t(N) * N));
}

int32_t RepeatPenalty(const std::vector<int32_t>& Placement, const TMosaicLayout& Layout, int32_t C, int32_t R,
                      int32_t Tile) {
  int64_t penalty = 0;
  // The window covers up to five rows above plus the current row, and three columns each side,
  // clipped to the layout.
  for (int32_t row = std::max(0, R - 5); row <= R; ++row)
    for (int32_t col = std::max(0, C - 3); col <= std::min(Layout.Columns - 1, C + 3); ++col) {
      if (row == R && col == C) continue;
      if (Placement[size_t(row) * size_t(Layout.Columns) + size_t(col)] != Tile) continue;
      // A match at (C - 3, R) weighs 6 * (3 + 100) = 618, which is over the cap, so any single
      // match yields 100.
      penalty += 6 * std::max(0, C + R - row - col + 100);
      if (penalty >= 100) return 100;
    }
  return int32_t(std::min<int64_t>(penalty, 100));
}

void MosaicCellRect(const TMosaicLayout& L, int32_t W, int32_t H, int32_t C, int32_t R, int32_t& Left, int32_t& Top,
                    int32_t& Right, int32_t& Bottom) {
  const int64_t totalW = int64_t(L.CellWidth) * L.Columns, totalH = int64_t(L.CellHeight) * L.Rows;
  Left = totalW > 0 ? int32_t(int64_t(C) * L.CellWidth * W / totalW) : 0;
  Right = totalW > 0 ? int32_t(int64_t(C + 1) * L.CellWidth * W / totalW) : 0;
  Top = totalH > 0 ? int32_t(int64_t(R) * L.CellHeight * H / totalH) : 0;
  Bottom = totalH > 0 ? int32_t(int64_t(R + 1) * L.CellHeight * H / totalH) : 0;
}

int32_t StepPercent(int64_t Done, int64_t Total) {
  // A total of zero or less counts as done; Done 1200 of Total 2401 gives 49.
  if (Total <= 0) return 100;
  return int32_t(std::min<int64_t>(Done * 100 / Total, 100));
}

std::vector<int32_t> PlaceMosaicTiles(const TBitmap& Source, const TMosaicLayout& Layout,
                                      const std::vector<TScoreGrid>& Tiles,
                                      const std::function<void(int32_t Percent)>& Progress,
                                      const std::function<bool()>& Aborted,
                                      const std::function<void(int32_t C, int32_t R, int32_t Tile)>& Placed) {
  // Negative counts become 0 and give an empty placement.
  const int32_t cols = std::max(Layout.Columns, 0), rows = std::max(Layout.Rows, 0);
  std::vector<int32_t> placement(size_t(cols) * size_t(rows), -1);
  // With no tiles or an unusable source, every cell stays -1.
  if (Tiles.empty() || Source.PixelFormat() != pf24bit || Source.Empty()) return placement;
  const int32_t n = std::max(Layout.ScoreSize, 1);
  // steps is (cols - 1) * (rows - 1), fewer than the cells, and StepPercent caps at 100. A 50 x 50
  // layout reports 100 from cell 2401 of 2500 on, and a single row or column reports 100 from the
  // first cell.
  const int64_t steps = int64_t(std::max(cols - 1, 0)) * std::max(rows - 1, 0);
  int64_t count = 0;
  std::vector<int32_t> distance(Tiles.size());
  // nearby flags the tiles in the window, and seen lists the flags that were set, so they can be
  // cleared afterwards without touching every tile.
  std::vector<uint8_t> nearby(Tiles.size(), 0);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) {
      // Checked before each cell; an abort leaves this cell and all later ones at -1.
      if (Aborted && Aborted()) return placement;
      int32_t l, t, rr, b;
      MosaicCellRect(Layout, Source.Width(), Source.Height(), c, r, l, t, rr, b);
      const TScoreGrid cell = ScoreGrid(Source, n, l, t, rr, b);
      // Every repetition in the window costs the full 100 (the weights are at
      // least 94 each before the cap), so only which tiles stand there matters.
      std::vector<int32_t> seen;
      for (int32_t row = std::max(0, r - 5); row <= r; ++row)
        for (int32_t col = std::max(0, c - 3); col <= std::min(cols - 1, c + 3); ++col) {
          if (row == r && col == c) continue;
          const int32_t tile = placement[size_t(row) * size_t(cols) + size_t(col)];
          if (tile >= 0 && !nearby[size_t(tile)]) {
            nearby[size_t(tile)] = 1;
            seen.push_back(tile);
          }
        }
      // 765 is above any score (at most 100 + 442), so some tile always wins; the strict less-than
      // keeps the earlier tile on a tie.
      int32_t best = 765, winner = 0;
      for (size_t i = 0; i < Tiles.size(); ++i) {
        const int32_t score = (nearby[i] ? 100 : 0) + GridDistance(cell, Tiles[i], n);
        if (score < best) {
          best = score;
          winner = int32_t(i);
        }
      }
      for (int32_t tile : seen) nearby[size_t(tile)] = 0;
      // Stored before the next cell, so that cell's window sees this choice.
      placement[size_t(r) * size_t(cols) + size_t(c)] = winner;
      if (Placed) Placed(c, r, winner);
      ++count;
      if (Progress) Progress(StepPercent(count, steps));
    }
  return placement;
}

void AdjustTileColour(TBitmap& Tile, TBGRPixel Cell, int32_t Adjust) {
  if (Tile.PixelFormat() != pf24bit || Tile.Empty() || Adjust <= 0) return;
  const TBGRPixel avg = AverageColor(Tile, 0, 0, Tile.Width(), Tile.Height());
  // Integer division truncates toward zero: cell red 200, tile average 100 and Adjust 50 give dr
  // 50.
  const int32_t dr = (Cell.r - avg.r) * Adjust / 100, dg = (Cell.g - avg.g) * Adjust / 100,
                db = (Cell.b - avg.b) * Adjust / 100;
  for (int32_t y = 0; y < Tile.Height(); ++y) {
    TBGRPixel* p = Row24(Tile, y);
    for (int32_t x = 0; x < Tile.Width(); ++x) {
      // Each channel is clamped, so a strong shift saturates rather than wrapping.
      p[x].r = uint8_t(std::clamp(p[x].r + dr, 0, 255));
      p[x].g = uint8_t(std::clamp(p[x].g + dg, 0, 255));
      p[x].b = uint8_t(std::clamp(p[x].b + db, 0, 255));
    }
  }
}

void DrawTileFrame(TBitmap& Tile) {
  if (Tile.PixelFormat() != pf24bit || Tile.Empty()) return;
  const int32_t w = Tile.Width(), h = Tile.Height();
  // With a height of one, the top and bottom rows are the same row.
  for (int32_t x = 0; x < w; ++x) Row24(Tile, 0)[x] = Row24(Tile, h - 1)[x] = {};
  for (int32_t y = 0; y < h; ++y) Row24(Tile, y)[0] = Row24(Tile, y)[w - 1] = {};
}

}  // namespace kv

namespace kv {

void StretchNearest(const TBitmap& Source, TBitmap& Target) {
  if (Source.PixelFormat() != pf24bit || Source.Empty() || Target.Empty()) return;
  // Set before any row is taken, so the Target rows are written as 24-bit.
  Target.SetPixelFormat(pf24bit);
  const int32_t w = Target.Width(), h = Target.Height();
  std::vector<int32_t> xs(size_t(w), 0);
  // x * source width / w always stays below the source width: 100 columns stretched to 40 map
  // column 39 to 97.
  for (int32_t x = 0; x < w; ++x) xs[size_t(x)] = int32_t(int64_t(x) * Source.Width() / w);
  for (int32_t y = 0; y < h; ++y) {
    const TBGRPixel* s = Row24(Source, int32_t(int64_t(y) * Source.Height() / h));
    TBGRPixel* t = Row24(Target, y);
    for (int32_t x = 0; x < w; ++x) t[x] = s[xs[size_t(x)]];
  }
}

void FitIntoCell(int32_t W, int32_t H, int32_t MaxW, int32_t MaxH, int32_t& OutW, int32_t& OutH) {
  // A source with no area just takes the whole cell.
  if (W <= 0 || H <= 0) {
    OutW = MaxW;
    OutH = MaxH;
    return;
  }
  // Compare MaxW / W with MaxH / H without rounding: the width side wins a tie.
  if (int64_t(MaxW) * H <= int64_t(MaxH) * W) {
    // 400 x 300 into 64 x 48 is a tie (19200 each), so the width wins and the result is 64 x 48.
    OutW = MaxW;
    OutH = std::max<int32_t>(1, int32_t(int64_t(H) * MaxW / W));
  } else {
    // 100 x 300 into 64 x 48 goes by height: 48 high and 100 * 48 / 300 = 16 wide.
    OutH = MaxH;
    OutW = std::max<int32_t>(1, int32_t(int64_t(W) * MaxH / H));
  }
}

}  // namespace kv
