/*
 * Keeps one process-wide set of hooks, built on first use.
 */
#include "core/SessionHooks.h"

namespace core {

SessionHooks& sessionHooks()
{
    static SessionHooks hooks;
    return hooks;
}

void resetSessionHooks() { sessionHooks() = SessionHooks{}; }

} // namespace core
