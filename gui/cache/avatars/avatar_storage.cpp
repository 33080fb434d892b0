#include "gui/cache/avatars/avatar_storage.h"

#include "gui/cache/friendly_container.h"
#include "gui/contact_list/contact_list_model.h"
#include "gui/core_dispatcher.h"
#include "gui/gui_coll_helper.h"
#include "gui/history_control/page_base.h"
#include "gui/styles/themes_container.h"
#include "gui/utils/default_avatar.h"
#include "gui/utils/inter_connector.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QPainter>

namespace
{
    constexpr int cleanupIntervalMs = 60000;
    constexpr qint64 expiryMs = 300000;

    // Removes the id's entries at every size ("default" stands for the empty id). The prefix
    // includes the separator, so that one id never drops the pictures of a longer one.
    template <typename Map>
    void erasePrefix(Map& map, const QString& aimId)
    {
        const QString prefix = (aimId.isEmpty() ? QStringLiteral("default") : aimId) + u'/';
        for (auto it = map.lowerBound(prefix); it != map.end() && it.key().startsWith(prefix);)
            it = map.erase(it);
    }

    // The largest centred square of the picture, at size x size.
    QPixmap normalised(const QPixmap& picture, int size)
    {
        if (picture.width() == picture.height())
            return picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const int side = std::min(picture.width(), picture.height());
        const QRect square((picture.width() - side) / 2, (picture.height() - side) / 2, side, side);
        QPixmap result(size, size);
        result.fill(Qt::transparent);
        QPainter p(&result);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        p.drawPixmap(QRect(0, 0, size, size), picture, square);
        return result;
    }
}

namespace Logic
{
    QString avatarKey(const QString& aimId, int size)
    {
        return (aimId.isEmpty() ? QStringLiteral("default") : aimId) + u'/' + QString::number(size);
    }

    AvatarStorage::AvatarStorage()
        : cleanupTimer(new QTimer(this))
    {
        if (auto dispatcher = Ui::GetDispatcher())
        {
            connect(dispatcher, &Ui::core_dispatcher::avatarLoaded, this, &AvatarStorage::avatarLoaded);
            connect(dispatcher, &Ui::core_dispatcher::avatarUpdated, this, [this](const QString& aimId) { updateAvatar(aimId, true, {}); });
        }
        cleanupTimer->setInterval(cleanupIntervalMs);
        connect(cleanupTimer, &QTimer::timeout, this, &AvatarStorage::cleanup);
        cleanupTimer->start();
        connect(&Styling::getThemesContainer(), &Styling::ThemesContainer::globalThemeChanged, this, &AvatarStorage::onThemeChange);
        connect(getFriendlyContainer(), &FriendlyContainer::friendlyChanged, this, [this](const QString& aimId) { onFriendlyChanged(aimId); });
    }

    QPixmap AvatarStorage::get(const QString& aimId, const QString& displayName, int size, bool& isDefault, bool force,
                               AvatarRequestCallback callback)
    {
        if (size <= 0 || aimId.isEmpty())
            return {};
        lastAccess[aimId] = now();
        isDefault = !loadedIds.contains(aimId);

        const QString key = avatarKey(aimId, size);
        if (const auto it = scaledAvatars.constFind(key); it != scaledAvatars.cend())
            return *it;

        const QPixmap source = getSource(aimId, displayName, size, false);
        if ((source.isNull() || source.width() < size) && isDefault && displayName != aimId)
        {
            // A default drawn smaller than needed: draw it anew at this size and ask the core again.
            updateAvatar(aimId, true, callback);
            return getSource(aimId, displayName, size, false);
        }

        const QPixmap scaled = source.height() < source.width()
            ? source.scaledToHeight(size, Qt::SmoothTransformation)
            : source.scaledToWidth(size, Qt::SmoothTransformation);
        scaledAvatars.insert(key, scaled);

        if (aimId == u"vuzi")
            return scaled;

        // The call placeholder is not a contact: the core hears of it neither way.
        if (aimId == Utils::getDefaultCallAvatarId())
            return scaled;
        if (!requestedIds.contains(aimId) || (source.width() < size && source.height() < size))
        {
            requestAvatar(aimId, size, force, std::move(callback));
            requestedIds.insert(aimId);
        }
        else
        {
            postShow(aimId, size);
        }
        return scaled;
    }

    QPixmap AvatarStorage::getRounded(const QString& aimId, const QString& displayName, int size, bool& isDefault, bool flag)
    {
        if (aimId.isEmpty() || size < 1)
            return {};
        const QPixmap square = get(aimId, displayName, size, isDefault, false, {});
        if (square.isNull())
            return square;
        return roundedFor(square, aimId, isDefault, flag);
    }

    QPixmap AvatarStorage::getLocal(const QString& aimId, const QString& displayName, int size, bool sip)
    {
        if (size <= 0)
            return {};
        lastAccess[aimId] = now();
        const QString key = avatarKey(aimId, size);
        if (const auto it = scaledAvatars.constFind(key); it != scaledAvatars.cend())
            return *it;
        const QPixmap source = getSource(aimId, displayName, size, sip);
        const QPixmap scaled = source.height() < source.width()
            ? source.scaledToHeight(size, Qt::SmoothTransformation)
            : source.scaledToWidth(size, Qt::SmoothTransformation);
        scaledAvatars.insert(key, scaled);
        return scaled;
    }

    void AvatarStorage::requestAvatar(const QString& aimId, int size, bool force, AvatarRequestCallback callback)
    {
        if (aimId == Utils::getDefaultCallAvatarId())
            return;
        auto dispatcher = Ui::GetDispatcher();
        if (!dispatcher)
            return;
        Ui::gui_coll_helper collection(dispatcher->createCollection(), true);
        collection.set_value_as_qstring("contact", aimId);
        collection.set_value_as_int("size", size);
        collection.set_value_as_bool("force", force);
        const int64_t seq = dispatcher->postMessageToCore("avatars/get", collection.get());
        if (callback)
            pendingCallbacks.insert(seq, std::move(callback));
    }

    void AvatarStorage::postShow(const QString& aimId, int size)
    {
        auto dispatcher = Ui::GetDispatcher();
        if (!dispatcher)
            return;
        Ui::gui_coll_helper collection(dispatcher->createCollection(), true);
        collection.set_value_as_qstring("contact", aimId);
        collection.set_value_as_int("size", size);
        dispatcher->postMessageToCore("avatars/show", collection.get());
    }

    void AvatarStorage::updateAvatar(const QString& _aimId, bool force, AvatarRequestCallback callback)
    {
        if (!force && loadedIds.contains(_aimId))
            return;
        if (!lastAccess.contains(_aimId))
            return;
        if (const auto it = sourceAvatars.constFind(_aimId); it != sourceAvatars.cend() && _aimId != Utils::getDefaultCallAvatarId())
            requestAvatar(_aimId, it->height(), true, std::move(callback));
        sourceAvatars.remove(_aimId);
        erasePrefix(scaledAvatars, _aimId);
        requestedIds.remove(_aimId);
        loadedIds.remove(_aimId);
        lastAccess.remove(_aimId);
    }

    void AvatarStorage::avatarLoaded(int64_t _seq, const QString& _aimId, QPixmap& _avatar, int _size, bool _result)
    {
        AvatarRequestCallback callback = pendingCallbacks.take(_seq);
        if (!_result)
            return;
        if (_seq == -1)
            lastAccess[_aimId] = now();
        if (_avatar.isNull())
        {
            // One forced retry per id; a second empty answer is left alone.
            if (!retriedIds.contains(_aimId) && _aimId != Utils::getDefaultCallAvatarId())
            {
                retriedIds.insert(_aimId);
                requestAvatar(_aimId, _size, true, std::move(callback));
            }
            return;
        }
        retriedIds.remove(_aimId);
        // A reply without a size keeps the picture's own shorter side.
        const int size = _size > 0 ? _size : std::min(_avatar.width(), _avatar.height());
        const QPixmap picture = normalised(_avatar, size);
        sourceAvatars.insert(_aimId, picture);
        erasePrefix(roundedAvatars, _aimId);
        erasePrefix(scaledAvatars, _aimId);
        loadedIds.insert(_aimId);
        Q_EMIT avatarChanged(_aimId, _seq);
        if (callback)
            callback(_aimId, picture);
    }

    void AvatarStorage::invalidate(const QString& aimId)
    {
        if (loadedIds.contains(aimId))
            return;
        drop(aimId);
        Q_EMIT avatarChanged(aimId, -1);
    }

    bool AvatarStorage::isDefaultAvatar(const QString& aimId) const
    {
        return !loadedIds.contains(aimId);
    }

    void AvatarStorage::setAvatar(const QString& aimId, const QPixmap& avatar)
    {
        const auto it = sourceAvatars.find(aimId);
        if (it == sourceAvatars.end() || avatar.isNull())
            return;
        const int side = it->height();
        *it = avatar.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        erasePrefix(roundedAvatars, aimId);
        erasePrefix(scaledAvatars, aimId);
        loadedIds.insert(aimId);
        Q_EMIT avatarChanged(aimId, -1);
    }

    void AvatarStorage::dropRounded(const QString& aimId, int size)
    {
        roundedAvatars.remove(avatarKey(aimId, size));
    }

    const QPixmap& AvatarStorage::getSource(const QString& aimId, const QString& displayName, int size, bool sip)
    {
        auto it = sourceAvatars.find(aimId);
        if (it == sourceAvatars.end())
        {
            QString name = displayName.trimmed();
            if (name.isEmpty() && !aimId.isEmpty())
                name = getFriendlyContainer()->getFriendly(aimId);
            it = sourceAvatars.insert(aimId, Utils::getDefaultAvatar(aimId, name, size, sip));
        }
        return *it;
    }

    QPixmap AvatarStorage::roundedFor(const QPixmap& square, const QString& aimId, bool isDefault, bool flag)
    {
        if (square.isNull())
            return {};
        const QString key = avatarKey(aimId, square.width());
        auto it = roundedAvatars.find(key);
        if (it == roundedAvatars.end())
            it = roundedAvatars.insert(key, Utils::roundImage(square, isDefault, flag));
        return *it;
    }

    void AvatarStorage::drop(const QString& aimId)
    {
        sourceAvatars.remove(aimId);
        erasePrefix(roundedAvatars, aimId);
        erasePrefix(scaledAvatars, aimId);
        requestedIds.remove(aimId);
        loadedIds.remove(aimId);
        retriedIds.remove(aimId);
    }

    void AvatarStorage::cleanup()
    {
        const QDateTime current = now();
        const auto pages = Utils::InterConnector::instance().getOpenHistoryPages();
        const auto shown = [&pages](const QString& aimId)
        {
            if (getContactListModel()->contains(aimId))
                return true;
            return std::any_of(pages.cbegin(), pages.cend(), [&aimId](const auto& page) { return page && page->hasItemFrom(aimId); });
        };
        for (auto it = lastAccess.begin(); it != lastAccess.end();)
        {
            if (it->msecsTo(current) < expiryMs)
            {
                ++it;
            }
            else if (shown(it.key()))
            {
                *it = current;
                ++it;
            }
            else
            {
                drop(it.key());
                it = lastAccess.erase(it);
            }
        }
    }

    void AvatarStorage::onThemeChange()
    {
        sourceAvatars.remove(QString());
        erasePrefix(scaledAvatars, QString());
        erasePrefix(roundedAvatars, QString());
    }

    void AvatarStorage::onFriendlyChanged(const QString& _aimId)
    {
        if (!Utils::isGuestId(_aimId))
            return;
        drop(_aimId);
        lastAccess.remove(_aimId);
        Q_EMIT avatarChanged(_aimId, -1);
    }

    AvatarStorage* getAvatarStorage()
    {
        // Lives until the program ends; the application object deletes it with its children.
        static AvatarStorage* storage = []
        {
            auto s = new AvatarStorage();
            if (auto app = QCoreApplication::instance())
                QObject::connect(app, &QObject::destroyed, [s] { delete s; });
            return s;
        }();
        return storage;
    }
}
