/*
 * Runs one export or preview on a thread and brings its reports back through a channel.
 * start_export and start_preview wrap their work in a body that start() launches; the body sends
 * messages, and poll() on the owner's side copies their counts into done_ and total_. Those two
 * fields belong to the owner's thread alone; only the channel and the atomic cancel_ are shared
 * with the worker.
 */
#include "export/export_task.h"

#include <exception>
#include <new>
#include <system_error>

#include "export/sprite_sheet.h"

namespace tindrel {

ExportTask::ExportTask(Kind kind, std::uint64_t total) : kind_(kind), total_(total) {}

ExportTask::~ExportTask() {
    // The flag has to be raised before the join, or closing would wait for the full export. The
    // join has to happen here because the thread holds a pointer to cancel_, which must outlive
    // it.
    cancel_ = true;
    wait();
}

void ExportTask::wait() {
    if (thread_.joinable()) thread_.join();
}

std::optional<ExportTaskMessage> ExportTask::poll() {
    ExportTaskMessage message;
    // Drains the waiting progress messages in one call, so a fast worker can't build up a backlog
    // and only the newest counts remain. A message with an outcome ends the loop at once and goes
    // to the caller.
    while (updates_.try_recv(message) == RecvStatus::Message) {
        done_ = message.done;
        total_ = message.total;
        if (message.exported || message.preview) return message;
    }
    return std::nullopt;
}

template <class Body>
Result<std::unique_ptr<ExportTask>> ExportTask::start(Kind kind, std::uint64_t total, Body body) {
    try {
        std::unique_ptr<ExportTask> task(new ExportTask(kind, total));
        auto [sender, receiver] = make_channel<ExportTaskMessage>();
        task->updates_ = std::move(receiver);
        // The pointer to cancel_ stays valid when the unique_ptr is moved, because the task itself
        // is on the heap. The lambda is mutable since sending and the export body both change what
        // was captured.
        task->thread_ = std::thread([sender = std::move(sender), body = std::move(body), cancel = &task->cancel_]() mutable {
            body(sender, *cancel);
        });
        return task;
    } catch (const std::bad_alloc&) {
        return Error{"Not enough memory for the export"};
    } catch (const std::system_error& e) {
        // std::thread throws this when the system can't start another thread. The half-built task
        // is then destroyed normally, as there is nothing to join.
        return Error{e.code().message()};
    }
}

Result<std::unique_ptr<ExportTask>> ExportTask::start_export(std::vector<BitmapFrame> frames, ExportJob job) {
    // Counted before the capture below moves the vector away.
    const std::uint64_t total = frames.size();
    return start(Kind::Export, total,
                 [frames = std::move(frames), job = std::move(job)](Sender<ExportTaskMessage>& out,
                                                                     const std::atomic<bool>& cancel) mutable {
                     ExportTaskMessage last;
                     last.total = frames.size();
                     // An exception that left the thread's function would end the whole program,
                     // so every one becomes an error in the outcome. The final send stands after
                     // the handlers and therefore runs in each case.
                     try {
                         // These pointers are set on the thread, not at capture: the closure is
                         // moved on its way here, and only now does its vector have its final
                         // address.
                         job.frames = &frames;
                         job.cancel = &cancel;
                         job.progress = [&out](std::uint64_t done, std::uint64_t total) {
                             ExportTaskMessage progress;
                             progress.done = done;
                             progress.total = total;
                             out.send(std::move(progress));
                         };
                         last.exported = export_frames(job);
                     } catch (const std::exception& e) {
                         last.exported = Result<std::filesystem::path>(Error{e.what()});
                     } catch (...) {
                         last.exported = Result<std::filesystem::path>(Error{"The export stopped unexpectedly"});
                     }
                     out.send(std::move(last));
                 });
}

Result<std::unique_ptr<ExportTask>> ExportTask::start_preview(std::vector<BitmapFrame> frames, ExportSheetMode mode,
                                                             std::uint32_t width, ExportSheetResizeBasis basis) {
    const std::uint64_t total = frames.size();
    return start(Kind::Preview, total,
                 [frames = std::move(frames), mode, width, basis](Sender<ExportTaskMessage>& out,
                                                                  const std::atomic<bool>&) {
                     ExportTaskMessage last;
                     last.total = frames.size();
                     try {
                         last.preview = compose_sprite_sheet(frames, mode, width, basis);
                     } catch (const std::exception& e) {
                         last.preview = Result<RgbaImage>(Error{e.what()});
                     } catch (...) {
                         last.preview = Result<RgbaImage>(Error{"The preview stopped unexpectedly"});
                     }
                     // No progress is sent while composing, so the count goes from 0 straight to
                     // the total, whether or not the preview succeeded.
                     last.done = last.total;
                     out.send(std::move(last));
                 });
}

} // namespace tindrel
