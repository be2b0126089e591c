#include "platform/pen_x11.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cstring>
#include <map>
#include <vector>

namespace tindrel {

struct X11PenSource::Impl {
    Display* display = nullptr;
    int xi_opcode = 0;
    Window window = 0;
    // Source device id -> its pressure valuator (number, min, max).
    struct Valuator {
        int number;
        double min;
        double max;
    };
    std::map<int, Valuator> pressure;

    void find_pressure_devices() {
        pressure.clear();
        Atom abs_pressure = XInternAtom(display, "Abs Pressure", True);
        if (abs_pressure == None) return;
        int count = 0;
        XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
        for (int i = 0; i < count; ++i) {
            const XIDeviceInfo& device = devices[i];
            if (device.use != XISlavePointer && device.use != XIFloatingSlave) continue;
            for (int c = 0; c < device.num_classes; ++c) {
                if (device.classes[c]->type != XIValuatorClass) continue;
                auto* v = reinterpret_cast<XIValuatorClassInfo*>(device.classes[c]);
                if (v->label == abs_pressure) pressure[device.deviceid] = {v->number, v->min, v->max};
            }
        }
        XIFreeDeviceInfo(devices);
        select_raw_events();
    }

    // Raw events only from the devices that report pressure: the connection is read only when a frame is
    // drawn, and mouse movements meant for other programs shouldn't queue up for it meanwhile.
    void select_raw_events() {
        Window root = DefaultRootWindow(display);
        std::vector<XIEventMask> masks;
        std::vector<std::vector<unsigned char>> bits;
        bits.emplace_back(XIMaskLen(XI_LASTEVENT), 0);
        XISetMask(bits.back().data(), XI_HierarchyChanged);
        masks.push_back(XIEventMask{XIAllDevices, static_cast<int>(bits.back().size()), nullptr});
        for (const auto& [device, valuator] : pressure) {
            bits.emplace_back(XIMaskLen(XI_LASTEVENT), 0);
            XISetMask(bits.back().data(), XI_RawMotion);
            XISetMask(bits.back().data(), XI_RawButtonPress);
            XISetMask(bits.back().data(), XI_RawButtonRelease);
            masks.push_back(XIEventMask{device, static_cast<int>(bits.back().size()), nullptr});
        }
        for (std::size_t i = 0; i < masks.size(); ++i) masks[i].mask = bits[i].data();
        XISelectEvents(display, root, masks.data(), static_cast<int>(masks.size()));
        XFlush(display);
    }
};

X11PenSource::X11PenSource() : impl_(std::make_unique<Impl>()) {}

X11PenSource::~X11PenSource() {
    if (impl_->display) XCloseDisplay(impl_->display);
}

bool X11PenSource::attach(SDL_Window* sdl_window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl_window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    impl_->display = XOpenDisplay(DisplayString(info.info.x11.display));
    if (!impl_->display) return false;
    int event = 0, error = 0, major = 2, minor = 2;
    if (!XQueryExtension(impl_->display, "XInputExtension", &impl_->xi_opcode, &event, &error) ||
        XIQueryVersion(impl_->display, &major, &minor) != Success) {
        XCloseDisplay(impl_->display);
        impl_->display = nullptr;
        return false;
    }
    impl_->window = info.info.x11.window;

    impl_->find_pressure_devices();
    // Raw events on the root window (find_pressure_devices selects them): button presses selected on SDL's
    // window would be delivered to this connection instead of SDL's, and the app would get no clicks.
    return true;
}

void X11PenSource::poll(SharedPenState& pen) {
    Display* display = impl_->display;
    if (!display) return;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.xcookie.type != GenericEvent || event.xcookie.extension != impl_->xi_opcode) continue;
        if (!XGetEventData(display, &event.xcookie)) continue;
        if (event.xcookie.evtype == XI_HierarchyChanged) {
            impl_->find_pressure_devices();
        } else {
            auto* raw = static_cast<XIRawEvent*>(event.xcookie.data);
            // Raw events name the physical device in deviceid; some servers also fill sourceid.
            auto found = impl_->pressure.find(raw->deviceid);
            if (found == impl_->pressure.end()) found = impl_->pressure.find(raw->sourceid);
            if (found != impl_->pressure.end()) {
                const Impl::Valuator& v = found->second;
                if (event.xcookie.evtype == XI_RawButtonRelease && raw->detail == 1) {
                    std::lock_guard<std::mutex> lock(pen.mutex);
                    pen.state.has_pressure = false;
                } else if (v.number >= 0 && v.number < raw->valuators.mask_len * 8 &&
                           XIMaskIsSet(raw->valuators.mask, v.number)) {
                    // Values are packed in mask order: count the set bits before ours.
                    int index = 0;
                    for (int b = 0; b < v.number; ++b)
                        if (XIMaskIsSet(raw->valuators.mask, b)) ++index;
                    float p = normalise_valuator_pressure(raw->valuators.values[index], v.min, v.max);
                    std::lock_guard<std::mutex> lock(pen.mutex);
                    pen.state.has_pressure = true;
                    pen.state.pressure = p;
                }
            }
        }
        XFreeEventData(display, &event.xcookie);
    }
}

} // namespace tindrel
