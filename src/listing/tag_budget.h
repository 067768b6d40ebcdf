#pragma once
// One budget for the run: the bytes that the readers of a listing of records hold at once for
// tags that reach past the bytes read ahead of the walk (the pieces read, the frames handed to
// TagLib, the fields kept for the walk). A reader waits only for the bytes it takes first and
// holds nothing while it waits; what it asks for later it takes when free, or it leaves the
// file's tags to the walk, which reads them itself outside the budget (one file at a time).

#include <condition_variable>
#include <cstddef>
#include <mutex>

class TagByteBudget {
 public:
  explicit TagByteBudget(std::size_t bytes) : total_(bytes) {}
  // Waits until bytes are free, then takes them (a request above the whole budget takes all).
  void Take(std::size_t bytes);
  // Takes bytes when they are free now; false, with nothing taken, otherwise.
  bool TryTake(std::size_t bytes);
  void Give(std::size_t bytes);
  std::size_t Taken() const;
  std::size_t Total() const { return total_; }

 private:
  const std::size_t total_;
  std::size_t taken_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
};

// The bytes the readers of one run may hold at once for long tags.
inline constexpr std::size_t kReadersTagBytes = 24 * 1024 * 1024;
// The budget of the readers of the run.
TagByteBudget& ReadersTagBudget();
