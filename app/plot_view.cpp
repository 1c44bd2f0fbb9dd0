/*
 * Maps world coordinates to pixels and shows the canvas image in a widget. Painting only copies
 * the finished image; a resize only emits Resized, and the image keeps its old size until
 * SyncImageSize is called.
 */
#include "app/plot_view.hpp"

#include <algorithm>
#include <cmath>

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include "base/numeric.hpp"

namespace varnel {

int32_t WorldToPixel(double Value, double Min, double Scale, int32_t Margin) {
  // The margin is added in 64 bits so the sum cannot overflow before the clamp. Value 12, Min 2,
  // Scale 4 and Margin 10 give 2.5, rounded to 2, so 12.
  const int64_t px = static_cast<int64_t>(RoundToInt32((Value - Min) / Scale)) + Margin;
  return static_cast<int32_t>(std::clamp<int64_t>(px, -kPixelReach, kPixelReach));
}

int32_t StoredPointCount(const TTriPointList& Points) {
  // Slot 0 holds no point: 5 items mean at most 4 points, and an empty list gives -1, raised to 0
  // below.
  const int64_t present = static_cast<int64_t>(Points.Items.size()) - 1;
  return static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(Points.Count, present)));
}

// Qt does not erase an opaque widget first, so paintEvent has to cover the whole exposed area
// itself.
TPaintBox::TPaintBox(QWidget* Parent) : QWidget(Parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TPaintBox::SyncImageSize() {
  // An unchanged size keeps the drawn image; SetSize would blank it.
  if (FCanvas.Width() == width() && FCanvas.Height() == height()) return;
  FCanvas.SetSize(width(), height(), palette().color(QPalette::Window).rgb() & 0xffffffu);
}

void TPaintBox::paintEvent(QPaintEvent* Event) {
  QPainter painter(this);
  const QRect shown = FCanvas.ClipRect();
  // Whatever the image does not cover (the box grew during a run) shows the
  // window colour until the next redraw.
  const QRegion rest = QRegion(Event->rect()) - QRegion(shown);
  for (const QRect& r : rest) painter.fillRect(r, palette().color(QPalette::Window));
  painter.drawImage(QPoint(0, 0), FCanvas.Image());
}

void TPaintBox::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  emit Resized();
}

}  // namespace varnel
