#pragma once
// A progress reporter for terminals: one line on stderr, "triangulating  37%"
// with a bar, redrawn in place when the percentage changes.

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "engine/progress.hpp"

namespace varnel::cli {

class TProgressBar final : public IProgress {
 public:
  explicit TProgressBar(std::FILE* Stream, std::string Label = "triangulating")
      : FStream(Stream), FLabel(std::move(Label)) {}
  ~TProgressBar() override;
  TProgressBar(const TProgressBar&) = delete;
  TProgressBar& operator=(const TProgressBar&) = delete;

  // The range is fixed at 0 .. 100; the setters leave it alone.
  int32_t GetMin() override { return 0; }
  void SetMin(int32_t) override {}
  int32_t GetMax() override { return 100; }
  void SetMax(int32_t) override {}
  int32_t GetPosition() override { return FPosition; }
  void SetPosition(int32_t Value) override;
  void Refresh() override {}
  void SetStop(bool Value) override { FStop = Value; }
  bool GetStop() override { return FStop; }

  // For work that reports no percentage: "checking ..." until Finish.
  void ShowBusy();
  // Clears the line once the run is over.
  void Finish();

 private:
  std::FILE* FStream;
  std::string FLabel;
  int32_t FPosition = 0;
  int32_t FShown = -1;
  bool FStop = false;
};

}  // namespace varnel::cli
