// Speaks the Chatwoot widget's message bridge: "loaded" and "close-widget" out, "set-user" in.
const PREFIX = "chatwoot-widget:";
const post = message => window.ReactNativeWebView?.postMessage(PREFIX + JSON.stringify(message));

window.addEventListener("message", ({data}) => {
  if (typeof data !== "string" || !data.startsWith(PREFIX)) return;
  const message = JSON.parse(data.slice(PREFIX.length));
  if (message.event === "set-user") greet(message.user.email);
  report(message.event, message);
});

const closeButton = document.getElementById("close");
closeButton.hidden = false;
closeButton.onclick = () => post({type: "close-widget"});

const authToken = new URLSearchParams(location.search).get("cw_conversation")
    ?? ["sandbox", Date.now(), Math.random().toString(36).slice(2)].join(".");
post({event: "loaded", config: {authToken}});
report("loaded", {authToken});
