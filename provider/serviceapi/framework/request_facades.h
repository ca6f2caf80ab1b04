// The facade class of every catalogue request, XML<Name>: it owns its implementation and answers
// the catalogue's administrator and job flags as constants.
#pragma once

#include "provider/serviceapi/framework/request_base.h"
#include "provider/serviceapi/framework/request_catalogue.h"

#define QVU_DECLARE_FACADE(number, Name, admin, async, kind)      \
    class XML##Name : public XMLHxapiBaseClass {                    \
    public:                                                         \
        XML##Name();                                                \
        ~XML##Name() override = default;                            \
        bool IsAsync() override { return async; }                   \
        bool IsAdminRequired() override { return admin; }           \
    };
#define X QVU_DECLARE_FACADE
QVU_REQUEST_CATALOGUE
#undef X
#undef QVU_DECLARE_FACADE
