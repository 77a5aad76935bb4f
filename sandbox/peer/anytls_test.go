package main

import (
	"bytes"
	"crypto/md5"
	"crypto/sha256"
	"crypto/tls"
	"encoding/binary"
	"encoding/hex"
	"errors"
	"io"
	"net"
	"syscall"
	"testing"
	"time"
)

func startAnyTLS(t *testing.T, scheme string) string {
	s := &settings{protocol: "anytls", listen: []string{"127.0.0.1:0"}, password: "secret", paddingScheme: scheme,
		tls: testTLS(t)}
	addresses, err := serveAnyTLS(s)
	if err != nil {
		t.Fatal(err)
	}
	return addresses[0]
}

type atClient struct {
	t    *testing.T
	conn *tls.Conn
}

// dialAnyTLS authenticates and reports the default padding scheme, as a client's first session does.
func dialAnyTLS(t *testing.T, address, password string) *atClient {
	conn, err := tls.Dial("tcp", address, &tls.Config{InsecureSkipVerify: true})
	if err != nil {
		t.Fatal(err)
	}
	t.Cleanup(func() { conn.Close() })
	conn.SetDeadline(time.Now().Add(5 * time.Second))
	sum := sha256.Sum256([]byte(password))
	conn.Write(append(append(sum[:], 0, 5), "12345"...))
	c := &atClient{t, conn}
	md := md5.Sum([]byte(defaultPaddingScheme))
	c.send(atSettings, 0, []byte("v=2\nclient=fenwa-test/1\npadding-md5="+hex.EncodeToString(md[:])))
	return c
}

func (c *atClient) send(command byte, stream uint32, data []byte) {
	frame := []byte{command}
	frame = binary.BigEndian.AppendUint32(frame, stream)
	frame = binary.BigEndian.AppendUint16(frame, uint16(len(data)))
	// A session that the server has ended shows in the next read, which every test makes.
	_, err := c.conn.Write(append(frame, data...))
	if err != nil && !errors.Is(err, syscall.ECONNRESET) && !errors.Is(err, syscall.EPIPE) {
		c.t.Fatal(err)
	}
}

// open starts a stream to an address, or to the UDP-over-TCP name when destination is empty.
func (c *atClient) open(stream uint32, destination string, data []byte) {
	address := append([]byte{socksAddress.domain, byte(len(uotV2Address))}, uotV2Address+"\x00\x00"...)
	if destination != "" {
		to, _ := net.ResolveUDPAddr("udp", destination)
		address = socksAddress.append(nil, to)
	}
	c.send(atSYN, stream, nil)
	c.send(atPSH, stream, append(address, data...))
}

type atFrame struct {
	command byte
	stream  uint32
	data    []byte
}

func (c *atClient) next() (atFrame, error) {
	var header [7]byte
	if _, err := io.ReadFull(c.conn, header[:]); err != nil {
		return atFrame{}, err
	}
	f := atFrame{header[0], binary.BigEndian.Uint32(header[1:]), make([]byte, binary.BigEndian.Uint16(header[5:]))}
	_, err := io.ReadFull(c.conn, f.data)
	return f, err
}

// until reads frames up to one of the command, and returns those before it.
func (c *atClient) until(command byte) (before []atFrame) {
	for {
		f, err := c.next()
		if err != nil {
			c.t.Fatal(err)
		}
		if f.command == command {
			return before
		}
		before = append(before, f)
	}
}

// collect reads frames until each stream of want has received as many bytes as want says.
func (c *atClient) collect(want map[uint32]int) (received map[uint32][]byte, commands []byte) {
	received = map[uint32][]byte{}
	for done := 0; done < len(want); {
		f, err := c.next()
		if err != nil {
			c.t.Fatal(err)
		}
		commands = append(commands, f.command)
		if f.command == atSYNACK && len(f.data) > 0 {
			c.t.Fatalf("stream %d refused: %s", f.stream, f.data)
		}
		if f.command == atPSH {
			received[f.stream] = append(received[f.stream], f.data...)
			if len(received[f.stream]) == want[f.stream] {
				done++
			}
		}
	}
	return received, commands
}

func TestAnyTLSRelaysStreamsOfOneSession(t *testing.T) {
	tcp, udp := echoTCP(t), echoUDP(t)
	c := dialAnyTLS(t, startAnyTLS(t, ""), "secret")
	c.open(1, tcp, []byte("first"))
	c.open(2, tcp, []byte("second"))
	// A connected UDP-over-TCP stream: its request, then each datagram behind its length.
	to, _ := net.ResolveUDPAddr("udp", udp)
	request := socksAddress.append([]byte{1}, to)
	c.open(3, "", append(binary.BigEndian.AppendUint16(request, 4), "ping"...))

	received, commands := c.collect(map[uint32]int{1: 5, 2: 6, 3: 6})
	if string(received[1]) != "first" || string(received[2]) != "second" || string(received[3]) != "\x00\x04ping" {
		t.Errorf("received %q", received)
	}
	if commands[0] != atServerSettings || bytes.IndexByte(commands, atUpdatePaddingScheme) >= 0 {
		t.Errorf("frames %v: want the server's settings first and no new scheme for the default one", commands)
	}
}

func TestAnyTLSSendsItsPaddingScheme(t *testing.T) {
	c := dialAnyTLS(t, startAnyTLS(t, "stop=2\n0=10-20\n1=30-40"), "secret")
	f, err := c.next()
	if err != nil || f.command != atUpdatePaddingScheme || string(f.data) != "stop=2\n0=10-20\n1=30-40" {
		t.Fatalf("the first frame %+v, %v", f, err)
	}
}

func TestAnyTLSClosesSessionsWithWrongPasswordOrNoSettings(t *testing.T) {
	address := startAnyTLS(t, "")
	if f, err := dialAnyTLS(t, address, "guess").next(); err == nil {
		t.Errorf("a wrong password was answered with %+v", f)
	}
	// A stream opened before the client's settings ends the session with an alert.
	conn, err := tls.Dial("tcp", address, &tls.Config{InsecureSkipVerify: true})
	if err != nil {
		t.Fatal(err)
	}
	defer conn.Close()
	conn.SetDeadline(time.Now().Add(5 * time.Second))
	sum := sha256.Sum256([]byte("secret"))
	conn.Write(append(sum[:], 0, 0))
	c := &atClient{t, conn}
	c.open(1, "127.0.0.1:1", nil)
	if f, err := c.next(); err != nil || f.command != atAlert {
		t.Errorf("a stream before the settings: %+v, %v", f, err)
	}
	if _, err := c.next(); err == nil {
		t.Error("the session went on after its alert")
	}
}

func TestAnyTLSClosesTheRemoteOfAStreamThatTheClientEnds(t *testing.T) {
	listener, err := net.Listen("tcp", "127.0.0.1:0")
	if err != nil {
		t.Fatal(err)
	}
	defer listener.Close()
	// A remote that sends until it is closed, as a download does.
	closed := make(chan error, 1)
	go func() {
		conn, err := listener.Accept()
		if err != nil {
			return
		}
		defer conn.Close()
		block := make([]byte, 16<<10)
		for {
			if _, err := conn.Write(block); err != nil {
				closed <- err
				return
			}
		}
	}()
	c := dialAnyTLS(t, startAnyTLS(t, ""), "secret")
	c.open(1, listener.Addr().String(), nil)
	for received := 0; received < 64<<10; {
		f, err := c.next()
		if err != nil {
			t.Fatal(err)
		}
		received += len(f.data)
	}
	// The client ends the stream while data is on its way. Once the server has read that, the stream sends
	// nothing more, not even a FIN: a heartbeat's answer marks the moment.
	c.send(atFIN, 1, nil)
	c.send(atHeartRequest, 0, nil)
	for _, f := range c.until(atHeartResponse) {
		if f.command == atFIN {
			t.Errorf("a FIN came back for the client's")
		}
	}
	select {
	case <-closed:
	case <-time.After(5 * time.Second):
		t.Error("the remote was left sending to a stream that the client ended")
	}
	c.send(atHeartRequest, 0, nil)
	if frames := c.until(atHeartResponse); len(frames) > 0 {
		t.Errorf("the closed stream went on with %d frames", len(frames))
	}
}
