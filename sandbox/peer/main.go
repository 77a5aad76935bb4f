// Command fenwa-peer serves Hysteria 2, TUIC and AnyTLS on loopback, so that the client's nodes of those
// kinds can be proven against a server that shares none of its code. It relays TCP to the destinations that
// clients ask for and UDP datagrams likewise, and can misbehave on purpose (-fault).
package main

import (
	"crypto/tls"
	"flag"
	"fmt"
	"log"
	"net"
	"os"
	"os/signal"
	"strings"
	"syscall"
	"time"
)

type settings struct {
	protocol      string
	listen        []string // host:port, one per port the server listens on
	password      string
	uuid          [16]byte // tuic
	obfsPassword  string   // hysteria2: Salamander
	paddingScheme string   // anytls
	logRecords    bool     // anytls: log the frames in each TLS record that a client sends
	fault         fault
	tls           *tls.Config
	limits        limits
}

// The limits that a server sets on each client, which real servers ship with: zero takes the QUIC library's
// own defaults (100 streams, 30 s idle) and a 30 s dial.
type limits struct {
	streams     int64         // bidirectional streams a client may have open at once
	idleTimeout time.Duration // of a QUIC connection that carries nothing
	dialTimeout time.Duration // of the dial to a client's destination
}

const defaultDialTimeout = 30 * time.Second

func (l limits) dial() time.Duration {
	if l.dialTimeout > 0 {
		return l.dialTimeout
	}
	return defaultDialTimeout
}

// Each server answers on every address of its settings' listen, which it returns with their ports chosen.
var servers = map[string]func(*settings) ([]string, error){"hysteria2": serveHysteria2, "tuic": serveTuic, "anytls": serveAnyTLS}

func main() {
	// A wrapped socket cannot have its buffer enlarged, and that is of no matter here.
	os.Setenv("QUIC_GO_DISABLE_RECEIVE_BUFFER_WARNING", "true")
	log.SetFlags(log.Lmicroseconds)
	log.SetPrefix("fenwa-peer: ")
	s, err := parseSettings(os.Args[1:])
	if err != nil {
		fmt.Fprintln(os.Stderr, "fenwa-peer:", err)
		os.Exit(2)
	}
	addresses, err := servers[s.protocol](s)
	if err != nil {
		log.Fatal(err)
	}
	// Those who start the server wait for this line: QUIC ports take no connection to probe them with.
	log.Printf("listening on %s", strings.Join(addresses, ","))
	stop := make(chan os.Signal, 1)
	signal.Notify(stop, syscall.SIGINT, syscall.SIGTERM)
	<-stop
}

func parseSettings(arguments []string) (*settings, error) {
	flags := flag.NewFlagSet("fenwa-peer", flag.ContinueOnError)
	protocol := flags.String("protocol", "", `"hysteria2", "tuic" or "anytls"`)
	listen := flags.String("listen", "", "HOST:PORT[,PORT…]: the address and every port to listen on")
	cert := flags.String("cert", "", "the certificate's PEM file")
	key := flags.String("key", "", "its key's PEM file")
	password := flags.String("password", "", "the password every client must give")
	id := flags.String("uuid", "", "tuic: the UUID every client must give")
	obfs := flags.String("obfs-password", "", "hysteria2: obfuscate every packet with Salamander and this key")
	padding := flags.String("padding-scheme", "", "anytls: the padding scheme that clients are told to use, lines separated by spaces")
	logRecords := flags.Bool("log-records", false, "anytls: log the size of each TLS record that a client sends, and the frames in it")
	faultName := flags.String("fault", "", "misbehave: "+strings.Join(faultNames(), ", "))
	streams := flags.Int64("max-streams", 100, "hysteria2, tuic: the bidirectional streams a client may have open at once")
	idle := flags.Duration("idle-timeout", 30*time.Second, "hysteria2, tuic: how long a quiet connection lives")
	dial := flags.Duration("dial-timeout", defaultDialTimeout, "how long a dial to a client's destination may take")
	if err := flags.Parse(arguments); err != nil {
		return nil, err
	}
	s := &settings{protocol: *protocol, password: *password, obfsPassword: *obfs,
		paddingScheme: strings.Join(strings.Fields(*padding), "\n"), logRecords: *logRecords,
		limits: limits{streams: *streams, idleTimeout: *idle, dialTimeout: *dial}}
	if *streams < 1 || *idle <= 0 || *dial <= 0 {
		return nil, fmt.Errorf("-max-streams, -idle-timeout and -dial-timeout must be positive")
	}
	if servers[s.protocol] == nil {
		return nil, fmt.Errorf("unknown -protocol %q", s.protocol)
	}
	var err error
	if s.listen, err = parseListen(*listen); err != nil {
		return nil, err
	}
	if s.protocol != "hysteria2" && len(s.listen) > 1 {
		return nil, fmt.Errorf("only hysteria2 listens on several ports")
	}
	if s.password == "" {
		return nil, fmt.Errorf("-password is required")
	}
	if s.protocol == "tuic" {
		if s.uuid, err = parseUUID(*id); err != nil {
			return nil, err
		}
	}
	if s.fault, err = parseFault(*faultName); err != nil {
		return nil, err
	}
	certificate, err := tls.LoadX509KeyPair(*cert, *key)
	if err != nil {
		return nil, fmt.Errorf("the certificate: %w", err)
	}
	s.tls = &tls.Config{Certificates: []tls.Certificate{certificate}, MinVersion: tls.VersionTLS12}
	return s, nil
}

// parseListen reads "127.0.0.1:443,8443,8444" as three addresses on the same host.
func parseListen(text string) ([]string, error) {
	parts := strings.Split(text, ",")
	host, _, err := net.SplitHostPort(parts[0])
	if err != nil {
		return nil, fmt.Errorf("-listen: %w", err)
	}
	addresses := []string{parts[0]}
	for _, port := range parts[1:] {
		addresses = append(addresses, net.JoinHostPort(host, strings.TrimSpace(port)))
	}
	return addresses, nil
}

func parseUUID(text string) (id [16]byte, err error) {
	hex := strings.ReplaceAll(text, "-", "")
	if len(hex) != 32 {
		return id, fmt.Errorf("-uuid %q is not a UUID", text)
	}
	for i := range id {
		if _, err := fmt.Sscanf(hex[2*i:2*i+2], "%02x", &id[i]); err != nil {
			return id, fmt.Errorf("-uuid %q is not a UUID", text)
		}
	}
	return id, nil
}
