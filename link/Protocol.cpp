/*
 * Turns a reply line's first character into its ReplyKind, keeping no state; the line's length and
 * other characters play no part here.
 */
#include "link/Protocol.h"

namespace quillon::protocol {

ReplyKind KindOfReply(char first)
{
    switch (first) {
    case kReplyPageWritten:
        return ReplyKind::PageWritten;
    case kReplyError:
        return ReplyKind::Error;
    case kReplyIdentity:
        return ReplyKind::Identity;
    case kReplyReady:
        return ReplyKind::Ready;
    case kReplyProgramFlash:
        return ReplyKind::ProgramFlash;
    case kReplyNotProgrammed:
        return ReplyKind::NotProgrammed;
    // Also takes a NUL or lower-case 'a', so every char value yields a kind.
    default:
        return ReplyKind::NotUnderstood;
    }
}

}  // namespace quillon::protocol
