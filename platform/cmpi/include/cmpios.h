/* Platform glue of the provider interface: linkage and export markers. */
#ifndef QVU_CMPIOS_H
#define QVU_CMPIOS_H

#include <stddef.h> /* NULL, used by the macros */

#ifdef __cplusplus
#define CMPI_EXTERN_C extern "C" __attribute__((visibility("default")))
#else
#define CMPI_EXTERN_C __attribute__((visibility("default")))
#endif

#define CMPI_THREAD_RETURN void*
#define CMPI_THREAD_TYPE void*
#define CMPI_MUTEX_TYPE void*
#define CMPI_COND_TYPE void*
#define CMPI_THREAD_CDECL
#define CMPI_THREAD_KEY_TYPE unsigned int

#endif
