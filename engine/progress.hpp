#pragma once
// How a triangulation run reports progress and learns that it should stop.
// The engine borrows the reporter for one run and never owns it.

#include <cstdint>

namespace varnel {

class IProgress {
 public:
  virtual ~IProgress() = default;
  virtual int32_t GetMin() = 0;
  virtual void SetMin(int32_t value) = 0;
  virtual int32_t GetMax() = 0;
  virtual void SetMax(int32_t value) = 0;
  virtual int32_t GetPosition() = 0;
  virtual void SetPosition(int32_t value) = 0;
  virtual void Refresh() = 0;
  virtual void SetStop(bool value) = 0;
  virtual bool GetStop() = 0;
};

}  // namespace varnel
