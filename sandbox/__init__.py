"""A whole provider on this machine: panel, nodes, DNS and web sites, for the demo and the tests."""
