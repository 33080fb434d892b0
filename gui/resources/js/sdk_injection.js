// Page side of the mini-app bridge: forwards the page's window messages to the program's
// "client" channel object and delivers the program's answers back to the asking window.
(function () {
    'use strict';

    var ownOrigin = window.location.origin;
    var client = null;
    var requests = {};
    var pending = [];

    // Messages this script itself posts back into the page; they never go to the program.
    var deliveryTypes = { functionCallReply: true, callBack: true };

    function isObject(value) {
        return value !== null && typeof value === 'object' && !Array.isArray(value);
    }

    function forward(event) {
        requests[event.data.data.reqId] = event;
        client.postEvent(event.data);
    }

    window.addEventListener('message', function (event) {
        if (event.origin !== ownOrigin)
            return;
        var message = event.data;
        if (!isObject(message) || !isObject(message.data) || deliveryTypes[message.type] === true)
            return;
        if (client)
            forward(event);
        else
            pending.push(event);
    });

    function connect() {
        if (typeof qt === 'undefined' || !qt.webChannelTransport || typeof QWebChannel === 'undefined')
            return;
        new QWebChannel(qt.webChannelTransport, function (channel) {
            if (!channel.objects.client)
                return;
            client = channel.objects.client;
            var queued = pending;
            pending = [];
            queued.forEach(forward);
        });
    }

    window.addEventListener('load', function () {
        document.addEventListener('focusin', function (event) {
            if (client && event.target && event.target.tagName && event.target.tagName.toLowerCase() === 'input' && client.onInputFocused)
                client.onInputFocused('true');
        });
        document.addEventListener('focusout', function (event) {
            if (client && event.target && event.target.tagName && event.target.tagName.toLowerCase() === 'input' && client.onInputFocused)
                client.onInputFocused('false');
        });
        document.addEventListener('copy', function (event) {
            var selection = window.getSelection();
            if (client && client.onCopyEvent && selection && selection.toString() !== '') {
                client.onCopyEvent();
                event.stopPropagation();
            }
        });
    });

    window.sendFunctionCallReply = function (replyData) {
        if (!isObject(replyData))
            return;
        var event = requests[replyData.reqId];
        if (!event)
            return;
        delete requests[replyData.reqId];
        if (event.source)
            event.source.postMessage({ type: 'functionCallReply', data: replyData }, event.origin);
    };

    // Subscription events go to the page's own origin only, never to a framing page of another one.
    window.sendFunctionCallBack = function (replyData) {
        window.parent.postMessage({ type: 'callBack', data: replyData }, ownOrigin === 'null' ? '*' : ownOrigin);
    };

    window.removeServiceWorker = function () {
        if (!('serviceWorker' in navigator))
            return;
        navigator.serviceWorker.register = function () {
            console.log('service worker registration is disabled');
            return Promise.reject(new Error('service worker registration is disabled'));
        };
        navigator.serviceWorker.getRegistrations().then(function (registrations) {
            registrations.forEach(function (registration) {
                registration.unregister();
            });
            console.log('service workers unregistered: ' + registrations.length);
        });
    };

    connect();
})();
