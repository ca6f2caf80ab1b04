#pragma once
// How the provider tells the core which setting of a request's document it refused (2042) when
// only the provider can judge it (a boot block's failover device, which must be a function of the
// host the provider's model knows): the refused request's "ResponseXML" names the setting and
// why. The provider writes it, the core reads it and raises its own error for the setting, so
// both take the form from here.
namespace refusedsetting {

// <XML_SETTING_REFUSED><Setting>NAME</Setting><Why>TEXT</Why></XML_SETTING_REFUSED>; the texts hold
// no markup characters.
inline constexpr const char* kOpen = "<XML_SETTING_REFUSED><Setting>";
inline constexpr const char* kMiddle = "</Setting><Why>";
inline constexpr const char* kClose = "</Why></XML_SETTING_REFUSED>";

}  // namespace refusedsetting
