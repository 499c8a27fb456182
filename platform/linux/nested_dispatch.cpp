#include "platform/linux/nested_dispatch.h"

namespace rec {
namespace {
thread_local NestedDispatch* t_dispatch = nullptr;
}

NestedDispatch* currentNestedDispatch() noexcept { return t_dispatch; }
void setCurrentNestedDispatch(NestedDispatch* dispatch) noexcept { t_dispatch = dispatch; }

}  // namespace rec
