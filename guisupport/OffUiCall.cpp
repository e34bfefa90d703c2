#include "guisupport/OffUiCall.h"

#include <thread>
#include <vector>

#include "platform/Sync.h"

namespace controls::detail {

namespace {

struct Worker {
    platform::Event stop{platform::EventReset::Manual};
    platform::Event ready{platform::EventReset::Auto};
    std::function<void()> job;       // handed over before ready is set
    std::shared_ptr<OffUiWait> wait; // the same
    std::thread thread;
};

class Workers {
public:
    ~Workers() { stopAll(); }

    bool start(std::function<void()> job, std::shared_ptr<OffUiWait> wait)
    {
        Worker* worker = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (stopped_)
                return false;
            if (!idle_.empty()) {
                worker = idle_.back();
                idle_.pop_back();
            } else {
                all_.push_back(std::make_unique<Worker>());
                worker = all_.back().get();
                worker->thread = std::thread([this, worker] { serve(*worker); });
            }
        }
        worker->job = std::move(job);
        worker->wait = std::move(wait);
        worker->ready.set();
        return true;
    }

    void stopAll()
    {
        std::vector<Worker*> workers;
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            for (auto& w : all_)
                workers.push_back(w.get());
        }
        for (Worker* w : workers)
            w->stop.set();
        for (Worker* w : workers)
            if (w->thread.joinable())
                w->thread.join();
    }

private:
    void serve(Worker& worker)
    {
        for (;;) {
            // The stop event first: a stop wins over a call handed over at the same time.
            if (platform::waitAny({&worker.stop, &worker.ready}, platform::kInfinite) != 1)
                return;
            std::function<void()> job = std::move(worker.job);
            std::shared_ptr<OffUiWait> wait = std::move(worker.wait);
            worker.job = nullptr;
            job();
            job = nullptr; // nothing of the caller's is held past this point
            {
                std::lock_guard lock(mutex_);
                idle_.push_back(&worker); // idle before the waiter wakes: its next call reuses it
            }
            std::lock_guard lock(wait->mutex);
            wait->done = true;
            wait->doneChanged.notify_one();
            if (wait->loop != nullptr)
                QMetaObject::invokeMethod(
                    wait->loop, [loop = wait->loop] { loop->quit(); }, Qt::QueuedConnection);
        }
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<Worker>> all_;
    std::vector<Worker*> idle_;
    bool stopped_ = false;
};

Workers& workers()
{
    static Workers w;
    return w;
}

} // namespace

bool startOffUi(std::function<void()> job, std::shared_ptr<OffUiWait> wait)
{
    return workers().start(std::move(job), std::move(wait));
}

void stopOffUiWorkers() { workers().stopAll(); }

} // namespace controls::detail
