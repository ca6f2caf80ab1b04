// Requests that read their input in their document form and then answer a fixed code
// without calling anything (features this platform does not support). One table row each.
#pragma once

#include <cstdint>

#include <libxml/tree.h>

#include "provider/serviceapi/framework/request_base.h"

enum class InputWay { None, Tree, Text };
enum class FieldKind { Base64, Unsigned, YesNo };

struct FixedField {
    const char* name;
    FieldKind kind;
};

struct FixedAnswerSpec {
    std::uint32_t number;
    int answer;
    InputWay way;
    FixedField fields[2];  // unused entries have a null name
    // Tree reading: the structures the document must hold, read and dropped (0 or the reader's code).
    int (*check)(xmlNode* root) = nullptr;
};

const FixedAnswerSpec* FindFixedAnswer(std::uint32_t number);

class XMLFixedAnswerImp : public XMLHxapiBaseClassImp {
public:
    XMLFixedAnswerImp(XMLHxapiBaseClass* facade, std::uint32_t number);
    int ParseInputXML(const char* document) override;
    int ExecuteMethod() override;
    using XMLHxapiBaseClassImp::ParseInputXML;

private:
    const FixedAnswerSpec& mSpec;
    const char* mName;
};

template <std::uint32_t N>
class XMLFixedAnswerImpT : public XMLFixedAnswerImp {
public:
    explicit XMLFixedAnswerImpT(XMLHxapiBaseClass* facade) : XMLFixedAnswerImp(facade, N) {}
};
