#pragma once
// One owner for a GObject reference kept beyond a single scope (in a struct, or handed on). A
// reference that lives in one scope uses g_autoptr instead.
#include <memory>

#include <glib-object.h>

namespace ovrel::shell {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

}  // namespace ovrel::shell
