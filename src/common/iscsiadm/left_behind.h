#pragma once
// How the provider tells a client what a failed change made and could not take back (a discovery
// record its undo could not delete, with the record's file): a failed request's "ResponseXML", or
// its job's status, carries it beside the request's own code. The provider writes it, the core
// reads it into the refusal's detail, so both take the form from here.
namespace leftbehind {

// <XML_LEFT_BEHIND><Left>TEXT</Left></XML_LEFT_BEHIND>; the text holds no markup characters.
inline constexpr const char* kOpen = "<XML_LEFT_BEHIND><Left>";
inline constexpr const char* kClose = "</Left></XML_LEFT_BEHIND>";

}  // namespace leftbehind
