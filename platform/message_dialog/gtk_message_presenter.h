// Message boxes drawn as GTK dialogs: modal, over the owner window, with the
// title, the instruction as primary text, the text as secondary text, an
// icon by kind, and the command buttons (or one OK button).
#pragma once

#include <memory>

#include "platform/message_presenter.h"

namespace Zerapet::Platform {

// Makes the presenter on the UI thread (after OpenGraphicalDisplay); boxes
// asked for on other threads are carried to that thread and waited for.
// Install it with Platform::SetMessagePresenter.
std::shared_ptr<Platform::IMessagePresenter> MakeGtkMessagePresenter();

}  // namespace Zerapet::Platform
