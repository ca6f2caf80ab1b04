/*
 * Turns one table of function signatures into whatever the including code needs, by passing each
 * row to a macro that the includer supplies. A row's parameter list, placed behind the name, gives
 * a prototype; its argument list, placed behind the same name, gives the matching call.
 * Declarations and forwarding functions thus come from one text, and a changed signature has to be
 * changed in its row as well as in the definition. Nothing is emitted until the list is expanded,
 * so the types in the rows must be declared by then.
 */
#pragma once
// The store calls both builds of the record library provide under the same names, listed once.
// Each build's header declares them over its own handle: `hxcfg_api_t` is the handle type of the
// scope that expands the list (this library's in hxcfg.h, the engine's in hxcfg_kv1.h). The
// handle is always the first parameter, `api`.
//   SHARED(result, name, parameters, arguments): the engine's build forwards these to this
//     library's store with its handle's build rules.
//   OWN(result, name, parameters, arguments): each build defines these itself.

#define HXCFG_STORE_CALLS(SHARED, OWN)                                                               \
  SHARED(int, hxcfgGetLength, (hxcfg_api_t* api), (api))                                            \
  SHARED(int, hxcfgGetUnusedLength, (hxcfg_api_t* api), (api))                                      \
  SHARED(int, hxcfgTruncateBuf, (hxcfg_api_t* api), (api))                                          \
  /* this library reads the area from the adapter, the engine through its callback table */         \
  OWN(int, hxcfgReadNVRAM, (hxcfg_api_t* api, uint32_t adapter), (api, adapter))                    \
  SHARED(int, hxcfgWriteNVRAM, (hxcfg_api_t* api, uint32_t adapter, int* written),                  \
         (api, adapter, written))                                                                    \
  SHARED(uint8_t*, hxcfgRewind, (hxcfg_api_t* api, uint8_t** position, hxcfg_rec_header_t* header), \
         (api, position, header))                                                                    \
  SHARED(uint8_t*, hxcfgNextRecord,                                                                  \
         (hxcfg_api_t* api, uint8_t** position, hxcfg_rec_header_t* header), (api, position, header)) \
  SHARED(int, hxcfgEnumRecords, (hxcfg_api_t* api, uint8_t type, uint32_t* total), (api, type, total)) \
  SHARED(hxcfg_rec_header_t*, hxcfgGetRecordHeader,                                                  \
         (hxcfg_api_t* api, uint8_t type, int selector, hxcfg_rec_header_t* header_copy),           \
         (api, type, selector, header_copy))                                                         \
  SHARED(int, hxcfgGetRecord,                                                                        \
         (hxcfg_api_t* api, uint8_t type, int selector, hxcfg_rec_header_t* header_copy,            \
          hxcfg_rec_header_t** header_ptr, uint8_t** data_ptr),                                      \
         (api, type, selector, header_copy, header_ptr, data_ptr))                                   \
  SHARED(int, hxcfgGetRecordData,                                                                    \
         (hxcfg_api_t* api, uint8_t type, int selector, void* dst, uint32_t dst_size,               \
          uint8_t** data_ptr, hxcfg_rec_header_t* header_copy),                                      \
         (api, type, selector, dst, dst_size, data_ptr, header_copy))                                \
  SHARED(int, hxcfgGetNextAvailableOrdinal, (hxcfg_api_t* api, uint8_t type), (api, type))          \
  SHARED(int, hxcfgGetRecordMaxLength,                                                               \
         (hxcfg_api_t* api, hxcfg_rec_header_t* header_ptr, hxcfg_rec_header_t* header_copy),     \
         (api, header_ptr, header_copy))                                                             \
  SHARED(hxcfg_rec_header_t*, hxcfgFindAvailableSpace, (hxcfg_api_t* api, uint32_t size), (api, size)) \
  SHARED(int, hxcfgGetRecordForUpdate,                                                               \
         (hxcfg_api_t* api, uint8_t type, int selector, int flags, uint32_t length, int reserve,    \
          hxcfg_rec_header_t** header_ptr, uint8_t** data_ptr),                                      \
         (api, type, selector, flags, length, reserve, header_ptr, data_ptr))                        \
  SHARED(int, hxcfgUpdateRecord,                                                                     \
         (hxcfg_api_t* api, hxcfg_rec_header_t* header_ptr, int selector, int flags, uint8_t* data, \
          uint32_t length),                                                                          \
         (api, header_ptr, selector, flags, data, length))                                           \
  SHARED(int, hxcfgUpdateRecordHeader,                                                               \
         (hxcfg_api_t* api, hxcfg_rec_header_t* header_ptr, int flags, const void* data,           \
          uint32_t length),                                                                          \
         (api, header_ptr, flags, data, length))                                                     \
  SHARED(int, hxcfgPutRawRecord,                                                                     \
         (hxcfg_api_t* api, uint8_t type, int selector, int flags, const void* src, uint32_t length, \
          int reserve),                                                                              \
         (api, type, selector, flags, src, length, reserve))                                         \
  SHARED(int, hxcfgPutRecord,                                                                        \
         (hxcfg_api_t* api, uint8_t type, int selector, int flags, const void* data,                \
          uint32_t length, int reserve),                                                             \
         (api, type, selector, flags, data, length, reserve))                                        \
  SHARED(int, hxcfgRemoveRecord, (hxcfg_api_t* api, uint8_t type, int selector), (api, type, selector)) \
  SHARED(int, hxcfgRemoveEmptyRecords, (hxcfg_api_t* api), (api))                                  \
  SHARED(int, hxcfgEncryptRecord, (hxcfg_api_t* api, uint8_t type, int selector), (api, type, selector)) \
  SHARED(int, hxcfgCreateWatermarkRecord, (hxcfg_api_t* api, int flags), (api, flags))

// Row handler for prototypes, fit to be passed as SHARED, as OWN or as both, since the two take
// the same four values. The row for hxcfgGetLength becomes `int hxcfgGetLength (hxcfg_api_t*
// api);`. The parentheses belong to the row's values: they keep the commas of a parameter list
// from splitting it into several macro arguments, and they become the parentheses of the
// declaration. The argument list is ignored here, as a prototype has no use for it. The semicolon
// is included because rows follow each other without one.
#define HXCFG_DECLARE_CALL(result, name, parameters, arguments) result name parameters;
