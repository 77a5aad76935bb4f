package main

import (
	"bufio"
	"bytes"
	"context"
	"crypto/tls"
	"encoding/binary"
	"errors"
	"io"
	"net"
	"testing"
	"time"

	"github.com/lucas-clemente/quic-go"
)

var testUUID = [16]byte{0x7c, 0x9e, 0x66, 0x79, 0x74, 0x25, 0x40, 0xde, 0x94, 0x4b, 0xe0, 0x7f, 0xc1, 0xf9, 0x0a, 0xe7}

func startTuic(t *testing.T, f fault) string {
	s := &settings{protocol: "tuic", listen: []string{"127.0.0.1:0"}, password: "secret", uuid: testUUID,
		tls: testTLS(t), fault: f}
	addresses, err := serveTuic(s)
	if err != nil {
		t.Fatal(err)
	}
	return addresses[0]
}

// dialTuic authenticates as id with password; the server answers nothing, so a refusal shows later.
func dialTuic(t *testing.T, address string, id [16]byte, password string) quic.Connection {
	conn, err := tryTuic(t, address, id, password)
	if err != nil {
		t.Fatal(err)
	}
	return conn
}

func tryTuic(t *testing.T, address string, id [16]byte, password string) (quic.Connection, error) {
	config := &tls.Config{InsecureSkipVerify: true, NextProtos: []string{"h3"}}
	conn, err := quic.DialAddr(address, config, &quic.Config{EnableDatagrams: true, HandshakeIdleTimeout: time.Second})
	if err != nil {
		return nil, err
	}
	t.Cleanup(func() { conn.CloseWithError(0, "") })
	state := conn.ConnectionState().TLS
	token, _ := state.ExportKeyingMaterial(string(id[:]), []byte(password), 32)
	stream, _ := conn.OpenUniStream()
	stream.Write(append(append([]byte{tuicVersion, tuicAuth}, id[:]...), token...))
	stream.Close()
	return conn, nil
}

func tuicOpen(t *testing.T, conn quic.Connection, destination string) (quicHalf, error) {
	stream, err := conn.OpenStreamSync(context.Background())
	if err != nil {
		return quicHalf{}, err
	}
	to, _ := net.ResolveUDPAddr("udp", destination)
	_, err = stream.Write(tuicAddress.append([]byte{tuicVersion, tuicConnect}, to))
	return quicHalf{stream, bufio.NewReader(stream)}, err
}

// tuicExchange sends one datagram, in three fragments, and returns the answer reassembled.
func tuicExchange(t *testing.T, conn quic.Connection, destination string, payload []byte, native bool) []byte {
	t.Helper()
	to, _ := net.ResolveUDPAddr("udp", destination)
	pieces := fragments(payload, len(payload)/3+1)
	for i, piece := range pieces {
		command := []byte{tuicVersion, tuicPacket, 0, 9, 0, 1, byte(len(pieces)), byte(i)}
		command = binary.BigEndian.AppendUint16(command, uint16(len(piece)))
		if i == 0 {
			command = tuicAddress.append(command, to)
		} else {
			command = append(command, tuicNone)
		}
		command = append(command, piece...)
		if native {
			if err := conn.SendMessage(command); err != nil {
				t.Fatal(err)
			}
		} else {
			stream, _ := conn.OpenUniStream()
			stream.Write(command)
			stream.Close()
		}
	}
	var whole reassembly
	ctx, cancel := context.WithTimeout(context.Background(), 5*time.Second)
	defer cancel()
	for {
		var reader io.Reader
		if native {
			data, err := receive(ctx, conn)
			if err != nil {
				t.Fatal(err)
			}
			reader = bytes.NewReader(data)
		} else {
			stream, err := conn.AcceptUniStream(ctx)
			if err != nil {
				t.Fatal(err)
			}
			reader = stream
		}
		var h tuicPacketHeader
		kind, err := readTuicHeader(reader)
		if err == nil && kind == tuicPacket {
			h, err = readTuicPacketHeader(reader)
		}
		from, err2 := tuicAddress.read(reader, tuicNone)
		piece := make([]byte, h.size)
		if _, err3 := io.ReadFull(reader, piece); err != nil || kind != tuicPacket || h.association != 9 ||
			(h.index == 0 && from != destination) || (err2 != nil && err2 != errNoAddress) || err3 != nil {
			t.Fatalf("an answer %+v from %q: %v %v %v", h, from, err, err2, err3)
		}
		if got := whole.add(h.packet, int(h.index), int(h.total), piece); got != nil {
			return got
		}
	}
}

func TestTuicRelays(t *testing.T) {
	address := startTuic(t, noFault)
	tcp, udp := echoTCP(t), echoUDP(t)
	for _, native := range []bool{true, false} {
		conn := dialTuic(t, address, testUUID, "secret")
		stream, err := tuicOpen(t, conn, tcp)
		if err != nil {
			t.Fatal(err)
		}
		expectEcho(t, stream, []byte("through tuic"))
		large := bytes.Repeat([]byte("0123456789"), 300)
		if got := tuicExchange(t, conn, udp, large, native); !bytes.Equal(got, large) {
			t.Fatalf("native %v: a datagram of %d bytes came back as %d", native, len(large), len(got))
		}
	}
}

func TestTuicClosesConnectionsWithWrongCredentials(t *testing.T) {
	wrongUUID := testUUID
	wrongUUID[15]++
	cases := []struct {
		name     string
		fault    fault
		id       [16]byte
		password string
	}{
		{"password", noFault, testUUID, "guess"},
		{"uuid", noFault, wrongUUID, "secret"},
		{"any, when told to reject", faultReject, testUUID, "secret"},
	}
	tcp := echoTCP(t)
	for _, c := range cases {
		conn := dialTuic(t, startTuic(t, c.fault), c.id, c.password)
		stream, err := tuicOpen(t, conn, tcp)
		if err == nil {
			_, err = stream.Write([]byte("hello"))
			_, err = stream.Read(make([]byte, 5))
		}
		var closed *quic.ApplicationError
		if !errors.As(err, &closed) || closed.ErrorCode != 3 {
			t.Errorf("wrong %s: %v", c.name, err)
		}
	}
}

func TestTuicDissociateFaultEndsTheAssociationAfterItsAnswer(t *testing.T) {
	conn := dialTuic(t, startTuic(t, faultDissociate), testUUID, "secret")
	payload := []byte("ping")
	if got := tuicExchange(t, conn, echoUDP(t), payload, true); !bytes.Equal(got, payload) {
		t.Fatalf("the answer came back as %q", got)
	}
	ctx, cancel := context.WithTimeout(context.Background(), 5*time.Second)
	defer cancel()
	stream, err := conn.AcceptUniStream(ctx)
	if err != nil {
		t.Fatal(err)
	}
	command, err := io.ReadAll(stream)
	if want := []byte{tuicVersion, tuicDissociate, 0, 9}; err != nil || !bytes.Equal(command, want) {
		t.Fatalf("got %v (%v), want the Dissociate %v", command, err, want)
	}
}

// A client may give a stream up before its command has gone, by resetting it or by ending it: that stream
// ends, and the connection goes on with the others. A command of another version ends the connection.
func TestTuicAStreamGivenUpBeforeItsCommandEndsAlone(t *testing.T) {
	address := startTuic(t, noFault)
	tcp := echoTCP(t)
	conn := dialTuic(t, address, testUUID, "secret")
	reset, err := conn.OpenStreamSync(context.Background())
	if err != nil {
		t.Fatal(err)
	}
	reset.CancelWrite(0)
	ended, _ := conn.OpenStreamSync(context.Background())
	ended.Write([]byte{tuicVersion})
	ended.Close()
	resetUni, _ := conn.OpenUniStream()
	resetUni.CancelWrite(0)
	for _, message := range []string{"first", "second"} {
		stream, err := tuicOpen(t, conn, tcp)
		if err != nil {
			t.Fatal(err)
		}
		expectEcho(t, stream, []byte(message))
	}

	forged := dialTuic(t, address, testUUID, "secret")
	stream, _ := forged.OpenStreamSync(context.Background())
	stream.Write([]byte{tuicVersion + 1, tuicConnect})
	select {
	case <-forged.Context().Done():
	case <-time.After(5 * time.Second):
		t.Error("a command of another version left the connection open")
	}
}
