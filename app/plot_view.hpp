#pragma once
// The plot view: the paint box widget that shows the canvas image, and the
// world-to-pixel transform the window's drawing steps (varnel_form.cpp)
// share.
//   px = round((x - MinX) / Scale) + MarginX
//   py = round((y - MinY) / Scale) + MarginY
// with one scale for both axes and y not flipped (larger y lies lower).

#include <cstdint>

#include <QWidget>

#include "app/canvas.hpp"
#include "engine/tri_types.hpp"

namespace varnel {

// Pixels are clamped to +-kPixelReach, far outside any image, so a square
// or a line a few pixels around a mapped point never overflows int32.
inline constexpr int32_t kPixelReach = 1 << 30;

// Halves to even; NaN and values out of range saturate instead of being
// converted.
[[nodiscard]] int32_t WorldToPixel(double Value, double Min, double Scale, int32_t Margin);

// Points 1 .. this number of the list are present (Count, never past Items).
[[nodiscard]] int32_t StoredPointCount(const TTriPointList& Points);

class TPaintBox final : public QWidget {
  Q_OBJECT

 public:
  // The designed box: the window opens with the paint box this size.
  static constexpr int kDesignedWidth = 862;
  static constexpr int kDesignedHeight = 521;

  explicit TPaintBox(QWidget* Parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override { return {kDesignedWidth, kDesignedHeight}; }

  [[nodiscard]] TCanvas& Canvas() { return FCanvas; }
  [[nodiscard]] const QImage& Image() const { return FCanvas.Image(); }
  // Makes the image the widget's size (a blank one when the size changed).
  void SyncImageSize();

 signals:
  void Resized();

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  TCanvas FCanvas;
};

}  // namespace varnel
