/*
 * Forwards the workspace's interface switches to the shell session: reads come from its current
 * state, writes go through its setters, and no copy is kept here.
 */
#include "workspace/comparison/StoreWorkspaceSeams.h"

#include "workspace/shell/ShellSession.h"

namespace selvarin {



bool SessionWorkspaceInterface::simpleInterface() const { return session_.state().simpleInterface; }

void SessionWorkspaceInterface::setSimpleInterface(bool on) { session_.setSimpleInterface(on); }

bool SessionWorkspaceInterface::showsShortcutHints() const { return session_.state().showsShortcutHints; }

void SessionWorkspaceInterface::setShowsShortcutHints(bool on) { session_.setShowsShortcutHints(on); }

}  // namespace selvarin
