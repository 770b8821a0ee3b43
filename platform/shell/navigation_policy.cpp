#include "platform/shell/navigation_policy.hpp"

#include <memory>

#include "platform/shell/navigation_rule.hpp"

namespace tervalon::shell {
namespace {

using Origins = std::vector<std::string>;

gboolean decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  const auto& origins = *static_cast<const Origins*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Outside pages are opened by the interface through the opener plugin.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  // The same decision comes for the main frame and for every subframe.
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && navigation_stays_in_app(uri, origins)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void keep_navigations_in_app(WebKitWebView* view, std::vector<std::string> allowed_origins) {
  auto origins = std::make_unique<Origins>(std::move(allowed_origins));
  // The view owns the list from here on and frees it when it goes.
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(decide), origins.release(),
                        +[](gpointer data, GClosure*) { std::unique_ptr<Origins>(static_cast<Origins*>(data)); }, GConnectFlags{});
}

}  // namespace tervalon::shell
