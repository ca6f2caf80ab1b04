// What the account classes ask of the host's management controller before they answer: whether
// there is one, and whether it can be had (its device lock, 100 tries, and its object) as a
// DASH controller.
#pragma once

#include <vector>

#include "class_instance.h"

namespace accounts {

enum class Controller {
    None,         // the host has no management controller
    Unreachable,  // locked elsewhere beyond the tries, no controller object, or not DASH
    Dash,
};

// Takes the device lock only for the length of the question.
Controller DashController();

// The enumeration of a class that exists only beside a DASH controller: no instance without a
// controller, a failure when it cannot be had, else the one instance that `make` builds.
template <class Make>
bool EnumerateBesideDash(std::vector<VyxCIMClassInstance*>& out, Make make) {
    switch (DashController()) {
    case Controller::None: return true;
    case Controller::Unreachable: return false;
    case Controller::Dash: break;
    }
    out.push_back(make());
    return true;
}

}  // namespace accounts
