#pragma once

// Answers the owner asked to be remembered for notices that can be silenced, kept in
// "MESSAGES.MSG" (12-byte records, one per message id). The notice window is settings/Message.

#include <cstdint>

namespace veltrin {

inline constexpr const char *MessagesFileName = "MESSAGES.MSG";

// One remembered answer, as stored: three little-endian 32-bit integers.
struct TMessageAnswer {
    std::int32_t MessageId;
    std::int32_t ShowAgain; // 0 = answer remembered, the message is not shown; 1 = show it
    std::int32_t Answer;    // 1 = OK, 2 = Cancel
};
static_assert(sizeof(TMessageAnswer) == 12);

// Button sets of ShowAppMessage.
enum : int { mbOkOnly = 0, mbOkCancel = 1 };

// The message that explains forgetting every answer; it is never remembered itself.
inline constexpr int ForgetAnswersMessageId = 213;

// The remembered answer of a message, or -1 when none is remembered.
int LookUpAnswer(int messageId);
// Stores or replaces the record of its message id.
void StoreAnswer(const TMessageAnswer &answer);

} // namespace veltrin
