#pragma once
// TCanvas: the drawing surface of the paint box. It keeps one RGB32 image
// and a pen and brush state that outlives every redraw and every change of
// size. Drawing writes pixels directly, so the result is exact and never
// antialiased:
//   Rectangle(l, t, r, b): columns l .. r-1, rows t .. b-1; the border is
//     drawn with the pen, the inside filled with the brush.
//   MoveTo / LineTo: Bresenham from the pen position up to, not including,
//     the end point, which becomes the new pen position.
// Coordinates outside the image are clipped; any int32 value is safe.

#include <cstdint>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRgb>

namespace varnel {

inline constexpr QRgb clWhite = 0xffffffu;
inline constexpr QRgb clBlue = 0x0000ffu;
inline constexpr QRgb clRed = 0xff0000u;
inline constexpr QRgb clBlack = 0x000000u;

enum class TBrushStyle { bsSolid, bsClear };

struct TPen {
  QRgb Color = clBlack;
  int32_t Width = 1;
};

struct TBrush {
  TBrushStyle Style = TBrushStyle::bsSolid;
  QRgb Color = clWhite;
};

class TCanvas {
 public:
  TCanvas() = default;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // A new image of the given size filled with Fill; pen and brush are kept.
  // Negative sizes count as 0.
  void SetSize(int32_t Width, int32_t Height, QRgb Fill);

  TPen Pen;
  TBrush Brush;

  void Rectangle(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
  void MoveTo(int32_t X, int32_t Y);
  void LineTo(int32_t X, int32_t Y);

  [[nodiscard]] QRect ClipRect() const { return QRect(0, 0, Width(), Height()); }
  [[nodiscard]] int32_t Width() const { return FImage.width(); }
  [[nodiscard]] int32_t Height() const { return FImage.height(); }
  [[nodiscard]] QPoint PenPos() const { return QPoint(FPenX, FPenY); }
  [[nodiscard]] const QImage& Image() const { return FImage; }

 private:
  // Fills the columns x0 .. x1 and rows y0 .. y1 (inclusive) clipped to the
  // image.
  void FillSpan(int64_t x0, int64_t y0, int64_t x1, int64_t y1, QRgb Color);
  // One pen dot centred on (x, y) for the pen width.
  void PlotPen(int64_t x, int64_t y);
  // Bresenham from (x0, y0) to (x1, y1); the end pixel only if IncludeEnd.
  void Bresenham(int64_t x0, int64_t y0, int64_t x1, int64_t y1, bool IncludeEnd);

  QImage FImage;
  int32_t FPenX = 0;
  int32_t FPenY = 0;
};

}  // namespace varnel
