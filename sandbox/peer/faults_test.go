package main

import (
	"context"
	"crypto/tls"
	"io"
	"net"
	"net/http"
	"testing"
	"time"
)

// Each fault shows itself to a client as these say; the clients' own tests rely on that.

func TestHysteria2Faults(t *testing.T) {
	tcp := echoTCP(t)
	cases := map[fault]func(t *testing.T, socket *redirect) string{
		faultReject: func(t *testing.T, socket *redirect) string {
			if c, err := dialHysteria2(t, socket, "secret"); err != nil || c.status != http.StatusNotFound {
				return "the right password was not refused"
			}
			return ""
		},
		faultStall: func(t *testing.T, socket *redirect) string {
			if _, err := dialHysteria2(t, socket, "secret"); err == nil {
				return "the authentication was answered"
			}
			return ""
		},
		faultMute: func(t *testing.T, socket *redirect) string {
			if _, err := dialHysteria2(t, socket, "secret"); err == nil {
				return "the handshake completed"
			}
			return ""
		},
		faultReset: func(t *testing.T, socket *redirect) string {
			if _, err := authenticated(t, socket).open(tcp); err == nil {
				return "a stream was answered"
			}
			return ""
		},
		faultForge: func(t *testing.T, socket *redirect) string {
			if _, err := authenticated(t, socket).open(tcp); err == nil {
				return "a stream's answer was well formed"
			}
			return ""
		},
		faultFlood: func(t *testing.T, socket *redirect) string {
			if n := countDatagrams(authenticated(t, socket).conn); n < 1000 {
				return "only a few datagrams came"
			}
			return ""
		},
	}
	for f, check := range cases {
		ports := startHysteria2(t, settings{listen: []string{"127.0.0.1:0"}, password: "secret", fault: f})
		if problem := check(t, clientSocket(t, "", ports[0])); problem != "" {
			t.Errorf("%s: %s", f, problem)
		}
	}
}

func authenticated(t *testing.T, socket *redirect) *hyClient {
	c, err := dialHysteria2(t, socket, "secret")
	if err != nil || c.status != hyAuthOK {
		t.Fatalf("authentication: %+v, %v", c, err)
	}
	return c
}

func TestTuicFaults(t *testing.T) {
	tcp := echoTCP(t)
	// A TCP exchange that a healthy server completes.
	exchange := func(t *testing.T, address string) error {
		conn := dialTuic(t, address, testUUID, "secret")
		stream, err := tuicOpen(t, conn, tcp)
		if err == nil {
			stream.SetReadDeadline(time.Now().Add(time.Second))
			_, err = stream.Write([]byte("hello"))
			_, err = io.ReadFull(stream, make([]byte, 5))
		}
		return err
	}
	cases := map[fault]func(t *testing.T, address string) string{
		faultReset: func(t *testing.T, address string) string {
			if exchange(t, address) == nil {
				return "a stream was relayed"
			}
			return ""
		},
		faultStall: func(t *testing.T, address string) string {
			if err, ok := exchange(t, address).(net.Error); !ok || !err.Timeout() {
				return "a stream was answered"
			}
			return ""
		},
		faultMute: func(t *testing.T, address string) string {
			if _, err := tryTuic(t, address, testUUID, "secret"); err == nil {
				return "the handshake completed"
			}
			return ""
		},
		faultForge: func(t *testing.T, address string) string {
			conn := dialTuic(t, address, testUUID, "secret")
			tuicOpen(t, conn, tcp)
			ctx, cancel := context.WithTimeout(context.Background(), 2*time.Second)
			defer cancel()
			if data, err := receive(ctx, conn); err != nil || data[0] == tuicVersion {
				return "no datagram of another version came"
			}
			return ""
		},
		faultFlood: func(t *testing.T, address string) string {
			if n := countDatagrams(dialTuic(t, address, testUUID, "secret")); n < 1000 {
				return "only a few datagrams came"
			}
			return ""
		},
	}
	for f, check := range cases {
		if problem := check(t, startTuic(t, f)); problem != "" {
			t.Errorf("%s: %s", f, problem)
		}
	}
}

func TestAnyTLSFaults(t *testing.T) {
	tcp := echoTCP(t)
	// The commands of the frames that come after opening one stream, until the session ends or is silent.
	commands := func(t *testing.T, address string) (seen map[byte]int, err error) {
		c := dialAnyTLS(t, address, "secret")
		c.conn.SetDeadline(time.Now().Add(time.Second))
		c.open(1, tcp, []byte("hello"))
		seen = map[byte]int{}
		for {
			f, err := c.next()
			if err != nil {
				return seen, err
			}
			seen[f.command]++
		}
	}
	timedOut := func(err error) bool {
		e, ok := err.(net.Error)
		return ok && e.Timeout()
	}
	cases := map[fault]func(t *testing.T, address string) string{
		faultReject: func(t *testing.T, address string) string {
			if seen, err := commands(t, address); len(seen) > 0 || timedOut(err) {
				return "the session was not closed at once"
			}
			return ""
		},
		faultReset: func(t *testing.T, address string) string {
			if seen, err := commands(t, address); seen[atPSH] > 0 || timedOut(err) {
				return "a stream was relayed"
			}
			return ""
		},
		faultStall: func(t *testing.T, address string) string {
			if seen, err := commands(t, address); len(seen) > 0 || !timedOut(err) {
				return "the session was answered"
			}
			return ""
		},
		faultMute: func(t *testing.T, address string) string {
			dialer := &net.Dialer{Timeout: time.Second}
			if _, err := tls.DialWithDialer(dialer, "tcp", address, &tls.Config{InsecureSkipVerify: true}); err == nil {
				return "the handshake completed"
			}
			return ""
		},
		faultForge: func(t *testing.T, address string) string {
			if seen, _ := commands(t, address); seen[0xee] == 0 {
				return "no frame of an unknown command came"
			}
			return ""
		},
		faultFlood: func(t *testing.T, address string) string {
			if seen, _ := commands(t, address); seen[atWaste] < 1000 {
				return "only a few frames came"
			}
			return ""
		},
	}
	for f, check := range cases {
		s := &settings{protocol: "anytls", listen: []string{"127.0.0.1:0"}, password: "secret", tls: testTLS(t),
			fault: f}
		addresses, err := serveAnyTLS(s)
		if err != nil {
			t.Fatal(err)
		}
		if problem := check(t, addresses[0]); problem != "" {
			t.Errorf("%s: %s", f, problem)
		}
	}
}
