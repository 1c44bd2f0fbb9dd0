#pragma once
// TVarnel_Form: the main window. Three buttons (Generate, Triangulate,
// Outline), the paint box with the current picture and a status bar with one
// text. File > Open puts the points of a file, or a constraint set, in place
// of the generated cloud; the buttons then work on it. The window owns the engine objects for its
// whole life: FormCreate makes them, FormDestroy frees them, the commands only clear and refill.
//
// A triangulation lets the window process events while it runs. During a
// run the buttons and the menu are disabled, every command returns at once,
// and a close request is remembered and carried out when the run returns,
// so nothing touches the triangulator while it works.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>

#include "app/plot_view.hpp"
#include "app/progress_reporter.hpp"
#include "base/containers.hpp"
#include "base/spatial_index.hpp"
#include "engine/triangle.hpp"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolButton;

namespace varnel {

class TVarnel_Form final : public QMainWindow {
  Q_OBJECT

 public:
  // A real event-loop call happens at most this often while a run pumps.
  static constexpr int kPumpIntervalMs = 5;
  // The grid density of a run unless a loaded constraint set names its own.
  static constexpr int32_t kPointsPerCell = 20;

  explicit TVarnel_Form(QWidget* Parent = nullptr);
  ~TVarnel_Form() override;
  TVarnel_Form(const TVarnel_Form&) = delete;
  TVarnel_Form& operator=(const TVarnel_Form&) = delete;

  // Components, owned by the window through Qt's parent chain.
  QWidget* Panel1 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QToolButton* SpeedButton3 = nullptr;
  TPaintBox* PaintBox1 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QLabel* StatusText1 = nullptr;  // the status bar's one text; never hidden by status tips
  QMenuBar* MainMenu1 = nullptr;
  QMenu* File1 = nullptr;
  QAction* Open1 = nullptr;
  QAction* Exit1 = nullptr;
  QAction* About1 = nullptr;

  // Engine objects, in the order FormCreate makes them and FormDestroy frees them.
  std::unique_ptr<TTriangle> Triangle;
  std::unique_ptr<TSpatInd> SpatInd;
  std::unique_ptr<TDoubleDoubleCont> OutlinePoints;
  std::unique_ptr<TProgress> Progress;
  std::unique_ptr<TIntCont> OutlineIndices;
  std::unique_ptr<TIntCont> OutlineCandidates;
  std::unique_ptr<TIntCont> OutlineSecondIds;

  // The transform of the last redraw: world box, margins in pixels, world
  // units per pixel.
  double ViewMinX = 0;
  double ViewMaxX = 0;
  double ViewMinY = 0;
  double ViewMaxY = 0;
  int32_t ViewMarginX = 5;
  int32_t ViewMarginY = 5;
  double ViewScaleX = 0;
  double ViewScaleY = 0;
  double ViewScale = 0;

  [[nodiscard]] QString StatusText() const;
  [[nodiscard]] bool IsBusy() const { return FBusy; }
  [[nodiscard]] bool ClosePending() const { return FClosePending; }
  // The pixel of a world point under the last redraw's transform.
  [[nodiscard]] QPoint MapPoint(double X, double Y) const;
  // The file the current cloud came from; empty for a generated cloud.
  [[nodiscard]] const QString& SourceFile() const { return FSourceFile; }

  // What File > Open does with the chosen file: a points file (text or LAS)
  // or a constraint set (block text or GeoJSON: free points, constraints,
  // boundary and run parameters) replaces the cloud, its edges and outline;
  // the status shows the file's name. On failure the cloud stays as it was
  // and the status bar and a message box name the file and the problem.
  bool OpenFile(const QString& Path);

  // Fit the stored points into the paint box and draw background, edges,
  // points and outline in that order. Nothing happens without points; the
  // drawing is skipped when the box or the cloud gives no usable scale.
  void Redraw();
  void DrawBackground();
  void DrawEdges();
  void DrawLoadedConstraints();
  void DrawPoints();
  void DrawOutline();

 public slots:
  void SpeedButton1Click();  // Generate
  void SpeedButton2Click();  // Triangulate
  void SpeedButton3Click();  // Outline
  void Open1Click();
  void About1Click();

 signals:
  // Every change of the status text, also the ones made while a run pumps.
  void StatusTextChanged(const QString& Text);

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void FormCreate();
  void FormDestroy();
  void BuildComponents();
  void SetStatusText(const QString& Text);
  void ShowProgressText(const QString& Text);
  void PumpMessages();
  void SetBusy(bool Busy);
  void PaintBoxResized();
  bool LoadFile(const QString& Path, QString& Error);

  bool FBusy = false;
  bool FClosePending = false;
  bool FHasPicture = false;  // a redraw has fitted points into the box
  QElapsedTimer FPumpClock;
  // The loaded file and the run it asks for (a generated cloud: none, the
  // window's own parameters).
  QString FSourceFile;
  QString FOpenFolder;
  int32_t FRunPointsPerCell = kPointsPerCell;
  bool FRunEqualHeight = false;
  // The loaded constraint and boundary segments, drawn until a run has made
  // them edges.
  std::vector<std::pair<TPointXY, TPointXY>> FLoadedSegments;
};

}  // namespace varnel
