// What the account classes ask of the host's management controller before they answer: whether
// there is one, and whether it can be had (its device lock, 100 tries, and its object) as a
// DASH controller.
#pragma once

namespace accounts {

enum class Controller {
    None,         // the host has no management controller
    Unreachable,  // locked elsewhere beyond the tries, no controller object, or not DASH
    Dash,
};

// Takes the device lock only for the length of the question.
Controller DashController();

}  // namespace accounts
