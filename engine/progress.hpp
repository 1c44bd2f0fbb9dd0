#pragma once
// How a triangulation run reports progress and learns that it should stop.
// The engine borrows the reporter for one run and never owns it.

#include <cstdint>

namespace varnel {

// Every method has a body that does nothing (the getters return 0 and
// false), so a reporter overrides only what it shows or decides.
class IProgress {
 public:
  virtual ~IProgress() = default;
  virtual int32_t GetMin() { return 0; }
  virtual void SetMin(int32_t /*value*/) {}
  virtual int32_t GetMax() { return 0; }
  virtual void SetMax(int32_t /*value*/) {}
  virtual int32_t GetPosition() { return 0; }
  virtual void SetPosition(int32_t /*value*/) {}
  virtual void Refresh() {}
  virtual void SetStop(bool /*value*/) {}
  virtual bool GetStop() { return false; }
};

}  // namespace varnel
