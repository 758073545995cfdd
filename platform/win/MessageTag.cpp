/*
 * Keeps each thread's current message tag in a thread-local pointer, which scopes set and then
 * restore in nesting order.
 */
#include "platform/win/MessageTag.h"

namespace kelm::win {

namespace {

thread_local const MessageTag* t_tag = nullptr;

}  // namespace

MessageTagScope::MessageTagScope(const MessageTag* tag) noexcept : m_previous(t_tag) { t_tag = tag; }

MessageTagScope::~MessageTagScope() { t_tag = m_previous; }

const MessageTag* MessageTagScope::Current() noexcept { return t_tag; }

}  // namespace kelm::win
