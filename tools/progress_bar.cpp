#include "tools/progress_bar.hpp"

#include <string>

namespace varnel::cli {

namespace {
// FShown while a busy line without a percentage is on screen.
constexpr int32_t kBusyShown = 1000;
}  // namespace

TProgressBar::~TProgressBar() { Finish(); }

void TProgressBar::SetPosition(int32_t Value) {
  FPosition = Value;
  const int32_t shown = Value < 0 ? 0 : (Value > 100 ? 100 : Value);
  if (shown == FShown || FStream == nullptr) return;
  FShown = shown;
  constexpr int kWidth = 40;
  const int filled = shown * kWidth / 100;
  std::string line = "\r" + FLabel + " [";
  line.append(static_cast<size_t>(filled), '#');
  line.append(static_cast<size_t>(kWidth - filled), ' ');
  line += "] " + std::to_string(shown) + "%";
  std::fputs(line.c_str(), FStream);
  std::fflush(FStream);
}

void TProgressBar::ShowBusy() {
  if (FStream == nullptr || FShown == kBusyShown) return;
  FShown = kBusyShown;
  std::fputs(("\r" + FLabel + " ...").c_str(), FStream);
  std::fflush(FStream);
}

void TProgressBar::Finish() {
  if (FShown < 0 || FStream == nullptr) return;
  // Blank the line and return to its start.
  std::fputs("\r\033[K", FStream);
  std::fflush(FStream);
  FShown = -1;
}

}  // namespace varnel::cli
