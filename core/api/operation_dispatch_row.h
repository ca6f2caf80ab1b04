#pragma once
// A row of an adapter's dispatch table: the operation's number and a call of the adapter's member
// with the records the operation catalogue names, so a member taking other records does not compile.
#include "core/include/qvu_operations.h"

// Calls the member through its pointer, so the concrete class's override answers.
template <class Adapter, unsigned long Op, auto Member>
int CallOperation(Adapter& adapter, void* input, void* output) {
  using Records = QvuOperationRecords<Op>;
  return (adapter.*Member)(static_cast<typename Records::Input*>(input),
                           static_cast<typename Records::Output*>(output));
}

template <class Row, class Adapter, unsigned long Op, auto Member>
constexpr Row OperationRow() {
  return {Op, CallOperation<Adapter, Op, Member>};
}
