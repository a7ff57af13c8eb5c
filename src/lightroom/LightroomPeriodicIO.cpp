#include "lightroom/LightroomPeriodicIO.h"

#include "lightroom/LightroomMailboxText.h"

namespace selvarin::lightroom::LightroomPeriodicIO {

LightroomSyncReceipts poll(LightroomAutoMailbox& mailbox, const platform::Uuid& session,
                           const std::optional<platform::Uuid>& offeredProject, const platform::Date& now,
                           const std::optional<double>& lag) {
    const std::filesystem::path root = mailbox.root();
    mailbox.writeControl(session, now, offeredProject, root);
    mailbox.atomic(MailboxText::clockLine(session, now, lag), MailboxText::kClockFile, root);
    return LightroomSyncReceipts::read(mailbox.files(), root, mailbox.onSharedMount(root));
}

}  // namespace selvarin::lightroom::LightroomPeriodicIO
