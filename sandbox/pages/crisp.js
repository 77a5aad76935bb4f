// Offers the Crisp page's command queue.
window.$crisp = {
  push([verb, name, values]) {
    if (verb === "set" && name === "user:email") greet(values[0]);
    report(name, values ?? null);
  },
};
