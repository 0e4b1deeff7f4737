#pragma once

#include <memory>
#include <utility>

#include "core/io/IOStrand.h"

namespace klasiolib
{

// The owner of an object that lives on a strand: when the last shared
// pointer goes, the object is not destroyed in place (the releasing thread
// may be anywhere, even inside one of the object's own handlers). Instead a
// handler is posted to the strand that runs `dispose` and then deletes the
// object. While that handler runs, the object is owned by a new shared
// pointer, so shared_from_this() works again; weak pointers taken before
// stay expired, so handlers bound to the object find it gone.
//
// Should the I/O service be torn down before the handler ran, dropping the
// handler deletes the object without `dispose`: the destructor must release
// what `dispose` would have.
template <typename T>
std::shared_ptr<T> MakeDisposedOnStrand(std::unique_ptr<T> object,
                                        std::shared_ptr<klhelper::IOStrand> strand,
                                        void (T::*dispose)())
{
    auto deleter = [strand = std::move(strand), dispose](T* raw)
    {
        std::shared_ptr<T> owned(raw);
        strand->Post([owned, dispose]() { ((*owned).*dispose)(); });
    };
    return std::shared_ptr<T>(object.release(), std::move(deleter));
}

}  // namespace klasiolib
