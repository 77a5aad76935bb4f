package main

import (
	"bytes"
	"crypto/ecdsa"
	"crypto/elliptic"
	"crypto/rand"
	"crypto/tls"
	"crypto/x509"
	"crypto/x509/pkix"
	"io"
	"math/big"
	"net"
	"sync"
	"testing"
	"time"
)

// A throwaway certificate; the clients here do not check it.
func testTLS(t *testing.T) *tls.Config {
	key, err := ecdsa.GenerateKey(elliptic.P256(), rand.Reader)
	if err != nil {
		t.Fatal(err)
	}
	template := &x509.Certificate{SerialNumber: big.NewInt(1), Subject: pkix.Name{CommonName: "localhost"},
		NotBefore: time.Now().Add(-time.Hour), NotAfter: time.Now().Add(time.Hour), DNSNames: []string{"localhost"}}
	der, err := x509.CreateCertificate(rand.Reader, template, template, &key.PublicKey, key)
	if err != nil {
		t.Fatal(err)
	}
	return &tls.Config{Certificates: []tls.Certificate{{Certificate: [][]byte{der}, PrivateKey: key}}}
}

// echoTCP and echoUDP answer with what they receive, on loopback.
func echoTCP(t *testing.T) string {
	listener, err := net.Listen("tcp", "127.0.0.1:0")
	if err != nil {
		t.Fatal(err)
	}
	t.Cleanup(func() { listener.Close() })
	go func() {
		for {
			c, err := listener.Accept()
			if err != nil {
				return
			}
			go func() { io.Copy(c, c); c.Close() }()
		}
	}()
	return listener.Addr().String()
}

func echoUDP(t *testing.T) string {
	socket, err := net.ListenUDP("udp", &net.UDPAddr{IP: net.IPv4(127, 0, 0, 1)})
	if err != nil {
		t.Fatal(err)
	}
	t.Cleanup(func() { socket.Close() })
	go eachDatagram(socket, 0, func(from *net.UDPAddr, payload []byte) bool {
		socket.WriteToUDP(payload, from)
		return true
	})
	return socket.LocalAddr().String()
}

// expectEcho writes a message through c and expects the same bytes back.
func expectEcho(t *testing.T, c io.ReadWriter, message []byte) {
	t.Helper()
	if _, err := c.Write(message); err != nil {
		t.Fatal(err)
	}
	back := make([]byte, len(message))
	if _, err := io.ReadFull(c, back); err != nil {
		t.Fatal(err)
	}
	if !bytes.Equal(back, message) {
		t.Fatalf("echoed %q, want %q", back, message)
	}
}

// redirect is a client's socket whose packets go wherever `to` says, as a client that hops ports sends them.
type redirect struct {
	net.PacketConn
	mu sync.Mutex
	to net.Addr
}

func (r *redirect) WriteTo(b []byte, _ net.Addr) (int, error) {
	r.mu.Lock()
	to := r.to
	r.mu.Unlock()
	return r.PacketConn.WriteTo(b, to)
}

func (r *redirect) hop(address string) {
	to, _ := net.ResolveUDPAddr("udp", address)
	r.mu.Lock()
	r.to = to
	r.mu.Unlock()
}
