#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace kelm::win {

// Marks a queued message as belonging to one generation of a sender (one
// playback). When the sender moves its live counter on, messages of older
// generations that are still queued are dropped instead of delivered. The
// live counter also names the sender (see DispatchFirstQueuedOf).
struct MessageTag {
    // A generation no counter reaches: the message is the sender's, and
    // never dropped.
    static constexpr std::uint64_t kNeverStale = UINT64_MAX;

    std::shared_ptr<const std::atomic<std::uint64_t>> live;
    std::uint64_t generation = 0;

    bool IsStale() const { return live && generation < live->load(std::memory_order_acquire); }
};

// Tags every message that the calling thread queues while the scope lasts
// (scopes nest; the innermost wins). A message handled at once, on the
// window's own thread, never waits, so it is never stale and carries no tag:
// the own-thread path reads nothing here.
class MessageTagScope {
public:
    // The tag is borrowed and must outlive the scope; null tags nothing.
    // Out of line: the tag a module's sender sets is the one this library's
    // queueing reads.
    explicit MessageTagScope(const MessageTag* tag) noexcept;
    MessageTagScope(const MessageTagScope&) = delete;
    MessageTagScope& operator=(const MessageTagScope&) = delete;
    ~MessageTagScope();

    // The calling thread's tag, or null.
    static const MessageTag* Current() noexcept;

private:
    const MessageTag* m_previous;
};

}  // namespace kelm::win
