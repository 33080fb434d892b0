// The session engine's side of the avatars: the GUI's requests go to the account's avatar
// loader, whose callbacks become "avatars/get/result"; the avatar folder is cleared on request.

#include <QDir>

#include "core/async_task.h"
#include "core/collection.h"
#include "core/wim/im.h"
#include "core/wim/im_gui.h"
#include "core/wim/loader/avatar_loader.h"
#include "core/wim/wim_packet.h"

namespace core::wim
{
    namespace
    {
        // "error" of a failed avatar: 1 when the server could not be reached, else 2.
        int32_t avatar_error(int32_t code)
        {
            return is_network_error(code) ? 1 : 2;
        }
    }

    QString im::get_avatars_folder() const
    {
        return get_account_folder() + QStringLiteral("/avatars/");
    }

    std::shared_ptr<avatar_loader> im::get_avatar_loader()
    {
        if (!avatar_loader_)
        {
            avatar_loader_ = std::make_shared<avatar_loader>();
            // A queue paused by a network error goes on when the engine resends its other
            // failed requests.
            add_resume_step([weak = weak_from_this()] {
                if (const auto self = weak.lock(); self && self->avatar_loader_)
                    self->avatar_loader_->resume(self->make_wim_params());
            });
        }
        return avatar_loader_;
    }

    void im::get_contact_avatar(int64_t seq, const std::string& contact, int32_t size, bool force)
    {
        auto context = std::make_shared<avatar_context>(size, contact, get_avatars_folder(), force);
        auto handlers = get_avatar_loader()->get_contact_avatar_async(seq, make_wim_params(), std::move(context));

        handlers->completed = [weak = weak_from_this(), seq](std::shared_ptr<avatar_context> context) {
            if (!weak.lock())
                return;
            auto coll = make_gui_collection();
            ibase_ptr<istream> stream(coll->create_stream());
            if (const auto size = context->avatar_data.available(); size > 0)
                stream->write(reinterpret_cast<const uint8_t*>(context->avatar_data.read(size)), size);
            coll.set_value_as_stream("avatar", stream.get());
            coll.set_value_as_bool("result", true);
            if (!context->contact.empty())
                coll.set_value_as_string("contact", context->contact);
            coll.set_value_as_int("size", context->size);
            post_to_gui("avatars/get/result", seq, coll);
            context->avatar_data.reset();
        };

        // Posted also when the engine is gone.
        handlers->failed = [seq](std::shared_ptr<avatar_context> context, int32_t code) {
            auto coll = make_gui_collection();
            coll.set_value_as_bool("result", false);
            if (!context->contact.empty())
                coll.set_value_as_string("contact", context->contact);
            coll.set_value_as_int("size", context->size);
            coll.set_value_as_int("error", avatar_error(code));
            post_to_gui("avatars/get/result", seq, coll);
        };
    }

    void im::show_contact_avatar(const std::string& contact, int32_t size)
    {
        get_avatar_loader()->show_contact_avatar(contact, size);
    }

    void im::remove_contact_avatars(const std::string& contact)
    {
        get_avatar_loader()->remove_contact_avatars(contact, get_avatars_folder());
    }

    void im::clear_avatars(int64_t seq)
    {
        get_async_tasks().run_async_function([folder = get_avatars_folder()]() -> int32_t {
            return QDir(folder).removeRecursively() ? 1 : 0;
        })->on_result_ = [seq](int32_t removed) {
            auto coll = make_gui_collection();
            coll.set_value_as_int("last_error", removed);
            post_to_gui("avatars_folder_cleared", seq, coll);
        };
    }
}
