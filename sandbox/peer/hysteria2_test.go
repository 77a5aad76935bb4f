package main

import (
	"bufio"
	"bytes"
	"context"
	"crypto/tls"
	"errors"
	"fmt"
	"net/http"
	"testing"
	"time"

	"github.com/lucas-clemente/quic-go"
	"github.com/lucas-clemente/quic-go/http3"
)

type hyClient struct {
	conn   quic.EarlyConnection
	status int
	udp    bool
}

// dialHysteria2 authenticates over HTTP/3 through socket, which starts by sending to the first address.
func dialHysteria2(t *testing.T, socket *redirect, password string) (*hyClient, error) {
	client := &hyClient{}
	transport := &http3.RoundTripper{
		TLSClientConfig: &tls.Config{InsecureSkipVerify: true},
		EnableDatagrams: true,
		QuicConfig:      &quic.Config{EnableDatagrams: true, HandshakeIdleTimeout: time.Second},
		Dial: func(ctx context.Context, _ string, tlsConfig *tls.Config, config *quic.Config) (quic.EarlyConnection, error) {
			conn, err := quic.DialEarlyContext(ctx, socket, socket.to, "localhost", tlsConfig, config)
			client.conn = conn
			return conn, err
		},
	}
	request, _ := http.NewRequest(http.MethodPost, "https://hysteria/auth", nil)
	request.Header.Set("Hysteria-Auth", password)
	request.Header.Set("Hysteria-CC-RX", "0")
	ctx, cancel := context.WithTimeout(context.Background(), 3*time.Second)
	defer cancel()
	response, err := transport.RoundTrip(request.WithContext(ctx))
	if err != nil {
		return nil, err
	}
	response.Body.Close()
	client.status = response.StatusCode
	client.udp = response.Header.Get("Hysteria-UDP") == "true"
	t.Cleanup(func() { client.conn.CloseWithError(0, "") })
	return client, nil
}

func (c *hyClient) connect(t *testing.T, destination string) quicHalf {
	t.Helper()
	stream, err := c.open(destination)
	if err != nil {
		t.Fatal(err)
	}
	return stream
}

// open asks for a TCP connection and reads the answer, refusing a failure or a malformed one.
func (c *hyClient) open(destination string) (quicHalf, error) {
	stream, err := c.conn.OpenStreamSync(context.Background())
	if err != nil {
		return quicHalf{}, err
	}
	stream.SetReadDeadline(time.Now().Add(5 * time.Second))
	request := appendVarint(nil, hyTCPRequest)
	request = appendVarint(request, uint64(len(destination)))
	request = appendVarint(append(request, destination...), 3)
	stream.Write(append(request, "pad"...))
	reader := bufio.NewReader(stream)
	status, err := reader.ReadByte()
	if err != nil {
		return quicHalf{}, err
	}
	message, err := readHyString(reader, hyMaxMessage)
	if err == nil {
		_, err = readHyString(reader, hyMaxPadding)
	}
	if err == nil && status != 0 {
		err = fmt.Errorf("refused: %s", message)
	}
	stream.SetReadDeadline(time.Time{})
	return quicHalf{stream, reader}, err
}

// exchange sends one datagram in fragments of 1000 bytes and returns the reassembled answer.
func (c *hyClient) exchange(t *testing.T, destination string, payload []byte) []byte {
	t.Helper()
	pieces := fragments(payload, 1000)
	for i, piece := range pieces {
		m := hyMessage{session: 7, packet: 1, fragment: uint8(i), count: uint8(len(pieces)), address: destination,
			payload: piece}
		if err := c.conn.SendMessage(m.encode()); err != nil {
			t.Fatal(err)
		}
	}
	var whole reassembly
	for {
		ctx, cancel := context.WithTimeout(context.Background(), 5*time.Second)
		data, err := receive(ctx, c.conn)
		cancel()
		if err != nil {
			t.Fatal(err)
		}
		m, err := parseHyMessage(data)
		if err != nil || m.session != 7 || m.address != destination {
			t.Fatalf("an answer %+v, %v", m, err)
		}
		if got := whole.add(m.packet, int(m.fragment), int(m.count), m.payload); got != nil {
			return got
		}
	}
}

func receive(ctx context.Context, conn quic.Connection) ([]byte, error) {
	result := make(chan []byte, 1)
	go func() {
		data, _ := conn.ReceiveMessage()
		result <- data
	}()
	select {
	case data := <-result:
		return data, nil
	case <-ctx.Done():
		return nil, errors.New("no datagram came back")
	}
}

// countDatagrams counts what arrives within a second.
func countDatagrams(conn quic.Connection) (n int) {
	ctx, cancel := context.WithTimeout(context.Background(), time.Second)
	defer cancel()
	for ; ; n++ {
		if _, err := receive(ctx, conn); err != nil {
			return n
		}
	}
}

func startHysteria2(t *testing.T, s settings) []string {
	s.protocol, s.tls = "hysteria2", testTLS(t)
	addresses, err := serveHysteria2(&s)
	if err != nil {
		t.Fatal(err)
	}
	return addresses
}

func clientSocket(t *testing.T, key, to string) *redirect {
	socket, err := listenPorts([]string{"127.0.0.1:0"}, key)
	if err != nil {
		t.Fatal(err)
	}
	t.Cleanup(func() { socket.Close() })
	r := &redirect{PacketConn: socket}
	r.hop(to)
	return r
}

func TestHysteria2RelaysAcrossPortsAndObfuscation(t *testing.T) {
	ports := startHysteria2(t, settings{listen: []string{"127.0.0.1:0", "127.0.0.1:0"}, password: "secret",
		obfsPassword: "cover"})
	socket := clientSocket(t, "cover", ports[0])
	client, err := dialHysteria2(t, socket, "secret")
	if err != nil || client.status != hyAuthOK || !client.udp {
		t.Fatalf("authentication: %+v, %v", client, err)
	}
	tcp, udp := echoTCP(t), echoUDP(t)
	expectEcho(t, client.connect(t, tcp), []byte("before the hop"))

	// Larger than a datagram both ways, so both ends fragment it.
	socket.hop(ports[1])
	large := bytes.Repeat([]byte("0123456789"), 300)
	if got := client.exchange(t, udp, large); !bytes.Equal(got, large) {
		t.Fatalf("a datagram of %d bytes came back as %d", len(large), len(got))
	}
	expectEcho(t, client.connect(t, tcp), []byte("after the hop"))
}

func TestHysteria2RefusesWrongCredentials(t *testing.T) {
	ports := startHysteria2(t, settings{listen: []string{"127.0.0.1:0"}, password: "secret", obfsPassword: "cover"})
	// A wrong password meets an ordinary web server.
	client, err := dialHysteria2(t, clientSocket(t, "cover", ports[0]), "guess")
	if err != nil || client.status != http.StatusNotFound {
		t.Fatalf("a wrong password: %+v, %v", client, err)
	}
	// A wrong key never completes the handshake.
	if _, err := dialHysteria2(t, clientSocket(t, "guess", ports[0]), "secret"); err == nil {
		t.Fatal("the handshake completed under a wrong obfuscation key")
	}
}

func TestHysteria2HoldsClientsToItsStreamLimit(t *testing.T) {
	ports := startHysteria2(t, settings{listen: []string{"127.0.0.1:0"}, password: "secret",
		limits: limits{streams: 2}})
	client, err := dialHysteria2(t, clientSocket(t, "", ports[0]), "secret")
	if err != nil || client.status != hyAuthOK {
		t.Fatalf("authentication: %+v, %v", client, err)
	}
	// The authentication's stream has closed; two more are allowed, and a third waits for one of them.
	tcp := echoTCP(t)
	first, second := client.connect(t, tcp), client.connect(t, tcp)
	ctx, cancel := context.WithTimeout(context.Background(), 300*time.Millisecond)
	defer cancel()
	if _, err := client.conn.OpenStreamSync(ctx); err == nil {
		t.Fatal("a third stream opened beyond the limit of two")
	}
	expectEcho(t, first, []byte("held"))
	expectEcho(t, second, []byte("held"))
}
