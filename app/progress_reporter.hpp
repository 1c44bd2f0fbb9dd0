#pragma once
// TProgress: the window's side of IProgress. The range is fixed at 0 .. 100;
// SetPosition shows the value followed by "%" through the text sink, as it
// comes (no clamping). The stop flag changes only through SetStop.
// The window owns the reporter and lends it to each run.

#include <cstdint>
#include <functional>
#include <utility>

#include <QString>

#include "engine/progress.hpp"

namespace varnel {

class TProgress final : public IProgress {
 public:
  using TTextSink = std::function<void(const QString&)>;

  explicit TProgress(TTextSink ShowText) : FShowText(std::move(ShowText)) {}
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;

  int32_t GetMin() override { return FMin; }
  void SetMin(int32_t) override {}
  int32_t GetMax() override { return FMax; }
  void SetMax(int32_t) override {}
  int32_t GetPosition() override { return FPosition; }
  void SetPosition(int32_t Value) override;
  void Refresh() override {}
  void SetStop(bool Value) override { FStop = Value; }
  bool GetStop() override { return FStop; }

 private:
  TTextSink FShowText;
  int32_t FMin = 0;
  int32_t FMax = 100;
  int32_t FPosition = 0;
  bool FStop = false;
};

}  // namespace varnel
