/*
 * Counts the bytes handed out under one mutex; Take sleeps until Give returns enough, TryTake
 * refuses at once.
 */
#include "listing/tag_budget.h"

#include <algorithm>

void TagByteBudget::Take(std::size_t bytes) {
  bytes = std::min(bytes, total_);
  std::unique_lock<std::mutex> lock(mutex_);
  freed_.wait(lock, [&] { return total_ - taken_ >= bytes; });
  taken_ += bytes;
}

bool TagByteBudget::TryTake(std::size_t bytes) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (total_ - taken_ < bytes) {
    return false;
  }
  taken_ += bytes;
  return true;
}

void TagByteBudget::Give(std::size_t bytes) {
  if (bytes == 0) {
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Take may have cut an oversized request to the total, so giving back the full request must
    // stop at 0.
    taken_ -= std::min(bytes, taken_);
  }
  // Waiters want different amounts, so all recheck.
  freed_.notify_all();
}

std::size_t TagByteBudget::Taken() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return taken_;
}

TagByteBudget& ReadersTagBudget() {
  static TagByteBudget budget(kReadersTagBytes);
  return budget;
}
