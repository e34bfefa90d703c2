/*
 * Keeps one registered viewer pointer, atomic for use across threads; null yields a shared
 * do-nothing object.
 */
#include "core/ViewerHooks.h"

#include <atomic>

namespace core {

namespace {
NullViewerHooks g_nullViewer;
std::atomic<ViewerHooks*> g_viewer{nullptr};
} // namespace

ViewerHooks& viewerHooks()
{
    ViewerHooks* v = g_viewer.load();
    return v ? *v : g_nullViewer;
}

void setViewerHooks(ViewerHooks* hooks) { g_viewer = hooks; }

} // namespace core
