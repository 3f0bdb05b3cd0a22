#pragma once

#include <napi.h>

namespace norvo::qvlibrary::nodeproxyresolver {

// The description of the symbol that keys the one hidden property of the exports.
inline constexpr char kNativeAdditionsDescription[] = "proxy-resolver.native";

// Defines the hidden property: a frozen object holding every native addition. It is neither
// enumerable, writable nor configurable, so Object.keys of the exports stays the nine.
void AddNativeAdditions(Napi::Env env, Napi::Object exports);

// The additions, one entry each.

// systemCertificates(storeNames: string[]): a promise of the PEM texts SystemRootCA would return
// for the same names, walked on a pool thread.
Napi::Value SystemCertificatesInBackground(const Napi::CallbackInfo& info);

// systemStoreNames(): a promise of the names of the system stores the walk can visit, as the
// system reports them, listed on a pool thread.
Napi::Value SystemStoreNamesInBackground(const Napi::CallbackInfo& info);

// proxyConfiguration(): a promise of the user's proxy configuration as data (see
// proxy_answer_entries.cc), read on a pool thread.
Napi::Value ProxyConfigurationInBackground(const Napi::CallbackInfo& info);

// resolveProxy(url: string): a promise of every entry of the proxy answer for the URL and the
// bypass list still to apply, worked out on a pool thread.
Napi::Value ResolveProxyInBackground(const Napi::CallbackInfo& info);

// negotiateContext({spn, username, password, domain}): {step, close} over one Negotiate
// conversation. step(challenge: Uint8Array | null) is a promise of {error, token, done}, each
// leg on a pool thread; close() releases the credentials and the context.
Napi::Value NegotiateContextInBackground(const Napi::CallbackInfo& info);

// canonicalName(host: string): a promise of {name} (the resolver's canonical name) or {error},
// looked up on a pool thread.
Napi::Value CanonicalNameInBackground(const Napi::CallbackInfo& info);

// subscribeToProxySettings(deliver: (text: string) => void): a subscription number. Every
// message of the one change listener reaches every subscription's `deliver` on its own
// environment's JavaScript thread; the first subscription of the process starts the listener.
Napi::Value SubscribeToProxySettings(const Napi::CallbackInfo& info);

// unsubscribeFromProxySettings(subscription: number): ends a subscription (an ended one is
// ignored); the last one stops the listener. An environment that ends ends its own.
Napi::Value UnsubscribeFromProxySettings(const Napi::CallbackInfo& info);

// referenceProxySettings(subscription: number, referenced: boolean): whether the subscription
// keeps its environment's loop open (it does from the start, as a timer does). A subscription of
// another environment, or an ended one, is ignored.
Napi::Value ReferenceProxySettings(const Napi::CallbackInfo& info);

}  // namespace norvo::qvlibrary::nodeproxyresolver
